#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

FilmFolder::FilmFolder() {
  std::string pattern = (fs::temp_directory_path() / "zeXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

FilmFolder::~FilmFolder() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string built_program(const std::string& name) {
  const char* build = std::getenv("ZM_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/" + name;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::vector<std::string>& env,
                      double seconds) {
  std::string out_path = folder + "/.run-out", err_path = folder + "/.run-err";
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& extra : env) {
    std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment, [&](const std::string& have) { return have.rfind(name, 0) == 0; });
    environment.push_back(extra);
  }
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  RunResult result;
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  result.status = wait_process(pid, seconds);
  if (result.status < 0) {
    kill(pid, SIGKILL);
    wait_process(pid, 5);
  }
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  std::error_code ignored;
  fs::remove(out_path, ignored);
  fs::remove(err_path, ignored);
  return result;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool make_folder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return !ec;
}

bool move_file(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return !ec;
}

bool resize_file(const std::string& path, uint64_t bytes) {
  std::error_code ec;
  fs::resize_file(path, bytes, ec);
  return !ec;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string cells(const std::string& row, int first, int count) {
  // Cells are code points; UTF-8 continuation bytes start no cell.
  size_t begin = row.size(), end = row.size();
  int cell = 0;
  for (size_t i = 0; i <= row.size(); ++i) {
    if (i < row.size() && (static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) continue;
    ++cell;
    if (cell == first) begin = i;
    if (cell == first + count) {
      end = i;
      break;
    }
  }
  return begin >= row.size() ? std::string() : row.substr(begin, end - begin);
}

std::vector<std::vector<int>> attributes(const std::string& dump) {
  std::vector<std::vector<int>> rows;
  for (const std::string& line : lines_of(dump)) {
    std::istringstream in(line);
    std::vector<int> row;
    std::string hex;
    while (in >> hex) row.push_back(std::stoi(hex, nullptr, 16));
    rows.push_back(row);
  }
  return rows;
}

namespace {
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
}  // namespace

std::string listed_file(const std::string& name, uint64_t bytes) {
  std::string text = padded(name, 9);
  if (bytes / 1024 < 10000) {
    std::string k = std::to_string(bytes / 1024);
    text += std::string(4 - std::min<size_t>(4, k.size()), ' ') + k + "K";
  } else {
    std::string mb = std::to_string(bytes / 1048576);
    text += " " + std::string(2 - std::min<size_t>(2, mb.size()), ' ') + mb + "Mb";
  }
  return padded(text, 14);
}

std::string listed_directory(const std::string& name) { return padded("\\" + name, 14); }

uint32_t palette_rgb(const zmw::Bytes& palette, uint8_t index) {
  const uint8_t* c = &palette[3 * size_t{index}];
  return (uint32_t{dac_to_8bit(c[0])} << 16) | (uint32_t{dac_to_8bit(c[1])} << 8) |
         dac_to_8bit(c[2]);
}

std::string dac_lines(const zmw::Bytes& palette) {
  std::ostringstream out;
  for (size_t i = 0; i < 256; ++i) {
    out << int{palette[3 * i]} << " " << int{palette[3 * i + 1]} << " " << int{palette[3 * i + 2]}
        << "\n";
  }
  return out.str();
}

void Screen13::draw_centred(const zmw::Picture& p) {
  int x0 = 160 - p.width / 2, y0 = 100 - p.height / 2;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      pixels[static_cast<size_t>((y0 + y) * 320 + x0 + x)] =
          p.pixels[static_cast<size_t>(y * p.width + x)];
    }
  }
}

int pixels_differing(const RgbImage& image, const Screen13& screen, const zmw::Bytes& palette) {
  if (image.width != 320 || image.height != 200) return -1;
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      differing += image.at(x, y) != palette_rgb(palette, screen.pixels[size_t(y * 320 + x)]);
    }
  }
  return differing;
}
