// A failure whose message is the program's own: Russian, naming what it is about, and shown to
// the user as it stands.
#pragma once

#include <stdexcept>

namespace dravik {

class ProgramMessage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace dravik
