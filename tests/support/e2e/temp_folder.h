#pragma once
// A fresh folder under the host's temporary folder, removed with all it
// holds at the end. Its name fits 8.3, so the DOS name of the folder cannot
// change while a program runs in it, when folders of similar long names
// come and go beside it (other tests running at the same time).
#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& root() const { return root_; }
  // Host path of `name` inside the folder; "" gives the folder with a slash.
  std::string path(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};
