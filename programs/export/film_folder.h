#pragma once
// The export's own drive: a private temporary folder that holds a copy of
// the film (as !.ZM, whatever its name) and the viewer's settings for the
// run. The user's file is only read, once; old versions are converted in the
// copy; the folder goes with everything in it when the export ends.
#include <cstdint>
#include <string>

#include "platform/host/os/host_private_folder.h"
#include "programs/export/export_options.h"

// The copy's name sorts before any other the viewer lists, so that it
// stands first in the browser, where a run that follows a chain plays it.
constexpr const char* FILM_DOS_PATH = "C:\\!.ZM";
constexpr const char* FILM_HOST_NAME = "!.ZM";
// The largest film taken: every picture of the format at full size, with
// room for its clips.
constexpr uint64_t FILM_MAX_BYTES = uint64_t{256} << 20;

class FilmFolder {
 public:
  // Makes the folder. False with a one-line `error`.
  bool create(std::string& error);
  // Copies the user's film in as `name`. 0, or the viewer's load status that
  // says why it cannot be (not found, an error in the file, a device error).
  uint8_t copy_film(const std::string& host_path, const std::string& name = FILM_HOST_NAME);
  // The settings a run of the viewer starts with: its defaults, with the
  // speed and the sound device asked for.
  bool write_settings(uint8_t speed, SoundChoice sound);
  // The film's first byte (its version), or 0.
  uint8_t film_version(const std::string& name = FILM_HOST_NAME) const;
  // The film's whole contents as they stand in the folder.
  bool read_film(std::string& bytes, const std::string& name = FILM_HOST_NAME) const;
  // Clears the title in the copy, so the viewer shows no title sequence.
  bool clear_title(const std::string& name = FILM_HOST_NAME);
  const std::string& path() const { return folder_.path(); }
  void remove() { folder_.remove(); }

 private:
  HostPrivateFolder folder_;
};
