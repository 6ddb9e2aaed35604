// The one scratch folder of the tests: a fresh folder under the system's temporary folder, named
// after the running test, removed at the end; and a working-folder switch for code that opens its
// data folders relative to the working folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace vostrell::testing {

inline long ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(::getpid());
#endif
}

class TempFolder {
 public:
  // `name` defaults to the running test's name; the process id and a counter keep folders of test
  // processes running side by side, and of one test, apart.
  explicit TempFolder(std::string name = {}) {
    static std::atomic<int> counter{0};
    if (name.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "test";
    }
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    path_ = std::filesystem::temp_directory_path() /
            ("vostrell-" + name + "-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

  void WriteFile(const std::filesystem::path& relative, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / relative).parent_path());
    std::ofstream(path_ / relative, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::filesystem::path& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

// Makes a folder the working folder for as long as it lives.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// A temporary folder that is also the working folder, with the two terrain folders in it: the
// place a program started by a user would run in.
class ScratchFolder : public TempFolder {
 public:
  explicit ScratchFolder(std::string name = {}) : TempFolder(std::move(name)), working_(Path()) {
    std::filesystem::create_directories(Path() / "QEL_NTTR");
    std::filesystem::create_directories(Path() / "QEL_CAUCASUS");
  }

 private:
  WorkingFolder working_;
};

}  // namespace vostrell::testing
