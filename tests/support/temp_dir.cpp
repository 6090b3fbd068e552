/*
 * Gives each test a directory under the system temp directory, named by a random 64-bit number and
 * removed with its contents on destruction.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace wendle_test {

TempDir::TempDir() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  path_ = std::filesystem::temp_directory_path() / ("wendle-test-" + std::to_string(gen()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
  std::filesystem::path p = path_ / name;
  // A name may contain subfolders; they are created first.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace wendle_test
