#pragma once
// A film of any version cut down to what its first picture needs: a version
// 3 film of that one picture, with the film's title and palette and the
// frame-list commands in front of it (those that change what is drawn),
// ending right after it. The viewer's own code then plays it as it would
// the whole film, up to that moment.
//
// Only the header, the picture records' sizes, the frame list and the one
// picture are read: a big film costs no more than a small one. Nothing is
// ever written to the source.
#include <cstdint>
#include <string>

// Reads `size` bytes at `offset` of the source; false if it cannot.
class FilmSource {
 public:
  virtual ~FilmSource() = default;
  virtual bool read(uint64_t offset, void* out, size_t size) = 0;
  virtual uint64_t size() const = 0;
};

// False with a one-line reason when the viewer would not play the film or
// when no picture is ever shown.
bool first_picture_film(FilmSource& source, std::string& film, std::string& error);
