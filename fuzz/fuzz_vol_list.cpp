// The volume-list look-up.
//
// Input: how to make the list text (taken whole, or entries joined by runs of
// one to five commas, the entries drawn from a few so that they repeat),
// then a series of names: taken from the list text itself (so that names
// that are listed come up often), given whole, cut from the list with commas
// added before or after, two pieces of the list joined by commas, or commas
// only.
//
// Holds when: VolListIndex answers every name as the plain rule does, that
// is whether the list text holds ",," + name + ",,", asked once and again.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model_check/mod_utils.h"
#include "model_check/vol_list_index.h"

namespace {

std::string Commas(FuzzedDataProvider& input, size_t most) {
  return std::string(input.ConsumeIntegralInRange<size_t>(0, most), ',');
}

std::string MakeList(FuzzedDataProvider& input) {
  const int form = input.ConsumeIntegralInRange(0, 2);
  if (form == 0) return input.ConsumeRandomLengthString();
  // Entries joined by comma runs; in the third form drawn from four, so the
  // same entries stand in the list again and again.
  std::vector<std::string> pool;
  if (form == 2) {
    for (int i = 0; i < 4; ++i) pool.push_back(input.ConsumeRandomLengthString(6));
  }
  std::string list = Commas(input, 5);
  const size_t entries = input.ConsumeIntegralInRange<size_t>(0, 200);
  for (size_t i = 0; i < entries && input.remaining_bytes() > 0; ++i) {
    list +=
        form == 2 ? pool[input.ConsumeIntegralInRange<size_t>(0, pool.size() - 1)] : input.ConsumeRandomLengthString(8);
    list.append(input.ConsumeIntegralInRange<size_t>(1, 5), ',');
  }
  return list;
}

std::string Piece(FuzzedDataProvider& input, const std::string& list) {
  if (list.empty()) return {};
  const size_t from = input.ConsumeIntegralInRange<size_t>(0, list.size() - 1);
  const size_t length = input.ConsumeIntegralInRange<size_t>(0, list.size() - from);
  return list.substr(from, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string list = MakeList(input);
  VolListIndex index(list);
  std::vector<std::string> names;
  while (input.remaining_bytes() > 0) {
    std::string name;
    switch (input.ConsumeIntegralInRange(0, 4)) {
      case 0:
        name = Piece(input, list);
        break;
      case 1:
        name = input.ConsumeRandomLengthString(64);
        break;
      case 2:  // cut from the list, with commas before and after
        name = Commas(input, 3);
        name += Piece(input, list);
        name += Commas(input, 3);
        break;
      case 3:  // two pieces of the list joined by commas
        name = Piece(input, list);
        name.append(input.ConsumeIntegralInRange<size_t>(1, 3), ',');
        name += Piece(input, list);
        break;
      default:
        name = Commas(input, 8);
        break;
    }
    if (index.Contains(name) != modUtils::InVolList(name, list)) std::abort();
    names.push_back(std::move(name));
  }
  for (const std::string& name : names) {
    if (index.Contains(name) != modUtils::InVolList(name, list)) std::abort();
  }
  return 0;
}
