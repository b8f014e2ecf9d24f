// The volume-list look-up.
//
// Input: a list text, then a series of names, each either taken from the
// list text itself (so that names that are listed come up often) or given
// whole by the input.
//
// Holds when: VolListIndex answers every name as the plain rule does, that
// is whether the list text holds ",," + name + ",,".

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "model_check/mod_utils.h"
#include "model_check/vol_list_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string list = input.ConsumeRandomLengthString();
  const VolListIndex index(list);
  while (input.remaining_bytes() > 0) {
    std::string name;
    if (input.ConsumeBool() && !list.empty()) {
      const size_t from = input.ConsumeIntegralInRange<size_t>(0, list.size() - 1);
      const size_t length = input.ConsumeIntegralInRange<size_t>(0, list.size() - from);
      name = list.substr(from, length);
    } else {
      name = input.ConsumeRandomLengthString(64);
    }
    if (index.Contains(name) != modUtils::InVolList(name, list)) std::abort();
  }
  return 0;
}
