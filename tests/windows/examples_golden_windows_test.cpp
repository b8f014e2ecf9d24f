// brindleck-check.exe over the bundled examples under Wine, compared with the
// golden files of the Linux build (tests/golden) through the one difference
// between the two, the separator. The exact mapping from Linux to Windows:
// - the arguments: each "/" is given as "\", as a Windows user types paths;
// - the text report (<case>.txt) and standard error: each "/" is "\" (in
//   these cases only section headings and the folder of a message hold one;
//   the text shows the separator as it is, unescaped);
// - the RTF report (<case>.rtf): each "/" is "\\", RTF's escaped backslash;
// - the exit status: the same.
// At a drive root the root's own section has an empty name, so each heading
// also loses its leading separator ("/clean/" is "clean\").
// The JSON document is compared by scripts/run_windows_tests.sh, which has
// the Linux checker at hand. Names outside ASCII are left out of the
// equality: Linux reads a name's bytes, Windows its UTF-16 characters, so
// the two systems can hold different names for one file. The examples hold
// none.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/win32_support.h"
#include "tests/examples_golden_cases.h"

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(std::filesystem::path(Wide(path)), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Replaced(std::string text, char from, std::string_view to) {
  std::string out;
  for (const char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

// A path of the machine Wine runs on as Windows names it, through Wine's
// own kernel32 export; elsewhere the path as it is.
std::string WindowsPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  using ToDos = wchar_t* (*)(const char*);
  const auto to_dos = reinterpret_cast<ToDos>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (to_dos == nullptr) return path;
  wchar_t* dos = to_dos(path.c_str());
  if (dos == nullptr) return path;
  std::string result = Wtf8(dos);
  ::HeapFree(::GetProcessHeap(), 0, dos);
  return result;
}

const std::string kSourceDir = WindowsPath(BRINDLECK_SOURCE_DIR);
const std::string kCheckExe = WindowsPath(BRINDLECK_CHECK_EXE);

struct Outcome {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// A file for a child's output, handed on to it.
HANDLE InheritableFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// An argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

class WindowsGoldenTest : public ::testing::TestWithParam<GoldenCase> {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(::GetTempPathW(MAX_PATH + 1, temp), 0U);
    folder_ = Wtf8(temp) + "brindleck-golden-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryW(Wide(folder_).c_str(), nullptr);
  }
  void TearDown() override {
    for (const char* name : {"\\out.txt", "\\err.txt", "\\report.rtf"}) ::DeleteFileW(Wide(folder_ + name).c_str());
    ::RemoveDirectoryW(Wide(folder_).c_str());
  }

  Outcome Run(const std::vector<std::string>& args, const std::string& working_folder) {
    std::wstring command = Quoted(Wide(kCheckExe));
    for (const std::string& arg : args) command += L" " + Quoted(Wide(arg));
    const std::wstring out_path = Wide(folder_ + "\\out.txt");
    const std::wstring err_path = Wide(folder_ + "\\err.txt");
    const HANDLE out = InheritableFile(out_path);
    const HANDLE err = InheritableFile(err_path);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          Wide(working_folder).c_str(), &startup, &process);
    ::CloseHandle(out);
    ::CloseHandle(err);
    Outcome outcome;
    EXPECT_TRUE(started) << "cannot start " << kCheckExe << ": error " << ::GetLastError();
    if (!started) return outcome;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::GetExitCodeProcess(process.hProcess, &outcome.status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    outcome.out = ReadWhole(folder_ + "\\out.txt");
    outcome.err = ReadWhole(folder_ + "\\err.txt");
    return outcome;
  }

  std::string report() const { return folder_ + "\\report.rtf"; }
  std::string Golden(const std::string& name) const { return ReadWhole(kSourceDir + "\\tests\\golden\\" + name); }

  std::string folder_;
};

TEST_P(WindowsGoldenTest, IsTheLinuxOutputWithItsSeparator) {
  const GoldenCase& c = GetParam();
  std::vector<std::string> args = {"--color=never", "-o", report()};
  for (const std::string& arg : c.args) args.push_back(Replaced(arg, '/', "\\"));
  const Outcome outcome = Run(args, kSourceDir + "\\" + Replaced(c.working_folder, '/', "\\"));
  EXPECT_EQ(outcome.status, static_cast<DWORD>(c.status));
  EXPECT_EQ(outcome.err, Replaced(c.err, '/', "\\"));
  EXPECT_EQ(outcome.out, Replaced(Golden(std::string(c.name) + ".txt"), '/', "\\"));
  EXPECT_EQ(ReadWhole(report()), Replaced(Golden(std::string(c.name) + ".rtf"), '/', "\\\\"));
}

INSTANTIATE_TEST_SUITE_P(Examples, WindowsGoldenTest, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole drive checked: scripts/run_windows_tests.sh maps a drive letter
// (BRINDLECK_TEST_DRIVE, such as "Y:") to a copy of examples/models.
class WindowsDriveRootTest : public WindowsGoldenTest {};

TEST_F(WindowsDriveRootTest, RootSectionHasNoNameAndSubfoldersNoLeadingSeparator) {
  const char* drive = std::getenv("BRINDLECK_TEST_DRIVE");
  if (drive == nullptr || *drive == '\0') GTEST_SKIP() << "BRINDLECK_TEST_DRIVE names no drive mapped to the examples";
  const Outcome outcome =
      Run({"--color=never", "-o", report(), "--lists", "data", "--tree", std::string(drive) + "\\"}, kSourceDir);
  EXPECT_EQ(outcome.status, 1U);
  EXPECT_EQ(outcome.err, "");
  // Headings are the lines that start with "/" in the Linux text.
  std::string want;
  std::istringstream lines(Golden("Tree.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("/")) line.erase(0, 1);
    want += Replaced(line, '/', "\\") + "\n";
  }
  EXPECT_EQ(outcome.out, want);
  // In the RTF a heading follows its colour word directly: "\cf0/clean/".
  std::string want_rtf = Golden("Tree.rtf");
  for (size_t at = 0; (at = want_rtf.find(R"(\cf0/)", at)) != std::string::npos; at += 4) want_rtf.erase(at + 4, 1);
  EXPECT_EQ(ReadWhole(report()), Replaced(want_rtf, '/', "\\\\"));
}

// A bitmap name's bytes are Windows-1252, as the game reads them: the byte
// E9 of "caf\xe9.bmp" is the "\u00e9" of the file "caf\u00e9.bmp" on disk. The
// folder's own name, "mod\u00e8les", comes from the UTF-16 command line.
class WindowsNamesTest : public WindowsGoldenTest {};

void WriteFile(const std::string& path, const std::string& bytes) {
  const HANDLE file =
      ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

TEST_F(WindowsNamesTest, BitmapNamesAreWindows1252AndArgumentsUtf16) {
  const std::string models = folder_ + "\\mod\xc3\xa8les";
  ::CreateDirectoryW(Wide(models).c_str(), nullptr);
  WriteFile(models + "\\ABCD1XYZ.DML", std::string("model\0caf\xe9.bmp\0", 15));
  WriteFile(models + "\\ABCD8XYZ.DTS", "dts");
  WriteFile(models + "\\caf\xc3\xa9.bmp", ReadWhole(kSourceDir + "\\examples\\models\\clean\\canopy.bmp"));
  const Outcome text = Run({"--color=never", "--lists", "data", "--folder", models}, kSourceDir);
  const Outcome json = Run({"--lists", "data", "--json", "-", "--folder", models}, kSourceDir);
  for (const char* name : {"ABCD1XYZ.DML", "ABCD8XYZ.DTS", "caf\xc3\xa9.bmp"}) {
    ::DeleteFileW(Wide(models + "\\" + name).c_str());
  }
  ::RemoveDirectoryW(Wide(models).c_str());
  EXPECT_EQ(text.status, 0U) << text.out << text.err;
  EXPECT_NE(text.out.find("     caf\xc3\xa9.bmp\n"), std::string::npos) << text.out;
  EXPECT_EQ(json.status, 0U) << json.err;
  EXPECT_NE(json.out.find("mod\xc3\xa8les\"}"), std::string::npos) << json.out.substr(0, 400);
}

}  // namespace
