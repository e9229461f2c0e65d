// Digests the files its arguments name several at once, one file a lane of a LaneSet, each
// read in chunks into its lane's own buffer; a lane whose file ends takes the next. Prints each
// file's line in md5sum's format as its file ends: in the order the files finish, not the
// order given.
#include <cstdint>
#include <iostream>
#include <optional>
#include <span>
#include <vector>

#include <md5digest/file_reader.h>
#include <md5digest/lanes.h>

int main(int argc, char** argv) {
  md5digest::LaneSet set;  // set.Lanes() lanes: 32 with AVX-512 on x86-64, 24 with AVX2
  std::vector<std::optional<md5digest::FileReader>> file(set.Lanes());
  std::vector<const char*> name(set.Lanes());
  std::vector<std::vector<std::uint8_t>> buffer(set.Lanes(), std::vector<std::uint8_t>(64 * 1024));
  int next = 1;  // the next argument to open
  int status = 0;
  const auto fail = [&](const md5digest::Error& e) {
    std::cerr << "md5digest-lanes: " << e.what() << '\n';
    status = 1;
  };
  // Starts the next file that opens on the lane; false when no argument is left.
  const auto open_next = [&](std::size_t lane) {
    while (next < argc) {
      name[lane] = argv[next++];
      try {
        file[lane].emplace(name[lane]);
        set.Start(lane);
        return true;
      } catch (const md5digest::Error& e) {
        fail(e);
      }
    }
    return false;
  };

  for (bool busy = true; busy || next < argc; set.Run()) {
    busy = false;
    for (std::size_t i = 0; i < set.Lanes(); ++i) {
      using md5digest::LaneStatus;
      if (set.Status(i) == LaneStatus::Done) {
        std::cout << md5digest::ToHex(set.Take(i), md5digest::HexCase::Lower) << "  " << name[i]
                  << '\n';
        file[i].reset();
      }
      if (set.Status(i) == LaneStatus::Idle) open_next(i);
      if (set.Status(i) == LaneStatus::Input) {
        try {
          // The lane reads the bytes fed where they are, until it asks for input again.
          const std::size_t n = file[i]->Read(buffer[i]);
          n != 0 ? set.Feed(i, std::span(buffer[i]).first(n)) : set.End(i);
        } catch (const md5digest::Error& e) {  // this file fails, the others go on
          fail(e);
          set.Drop(i);
          file[i].reset();
        }
      }
      busy |= set.Status(i) != LaneStatus::Idle;
    }
  }
  return status;
}
