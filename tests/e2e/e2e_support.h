// Starting the real program in a folder of its own, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace vostrell::testing {

inline std::filesystem::path ProgramBinary() {
  return std::filesystem::path(VOSTRELL_BINARY_DIR) / "vostrell";
}

// A copy of the program at `dir`/<name> with the terrain folders beside the working folder.
struct ProgramCopy {
  std::filesystem::path executable;
  std::filesystem::path workDir;
  std::filesystem::path SettingsFile() const { return executable.string() + ".ini"; }
};

inline ProgramCopy CopyProgram(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "run" / "QEL_NTTR");
  std::filesystem::create_directories(dir / "run" / "QEL_CAUCASUS");
  std::ofstream(dir / "run" / "QEL_NTTR" / "techniks.dat", std::ios::binary);
  const auto exe = dir / "vostrell";
  std::filesystem::copy_file(ProgramBinary(), exe, std::filesystem::copy_options::overwrite_existing);
  // No map (Map=2) and a port of the system's choosing, unless the test writes its own settings.
  std::ofstream(exe.string() + ".ini") << "[Program setup]\nPort=0\nMap=2\n";
  return {exe, dir / "run"};
}

// Starts the program; without a display it runs on the offscreen platform.
inline void Start(QProcess& p, const std::filesystem::path& executable,
                  const std::filesystem::path& workDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!env.contains("DISPLAY") && !env.contains("QT_QPA_PLATFORM"))
    env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(workDir.string()));
  p.setProgram(QString::fromStdString(executable.string()));
  p.start();
}

// Waits until the program reports its telemetry port on standard output; returns the port or 0.
inline int WaitForListening(QProcess& p, int milliseconds = 10000) {
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < milliseconds && p.state() != QProcess::NotRunning) {
    p.waitForReadyRead(100);
    out += p.readAllStandardOutput();
    const int at = out.indexOf("UDP port ");
    if (at >= 0 && out.indexOf(',', at) > at) return out.mid(at + 9, out.indexOf(',', at) - at - 9).toInt();
  }
  return 0;
}

// A test with a scratch folder of its own, named after the test and removed afterwards.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           (std::string("vostrell-e2e-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            "-" + std::to_string(ProcessId()));
    std::filesystem::remove_all(root);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vostrell::testing
