#pragma once

namespace ferrolume {

// Makes HAS_ARGON2() report `available` for the lifetime of the object, so
// the behaviour without libargon2 can be shown. Works in programs that link
// switchable_argon2_availability.cpp (every test program does) in place of
// the library's fixed availability.
class ScopedArgon2Availability {
  public:
    explicit ScopedArgon2Availability(bool available);
    ~ScopedArgon2Availability();
    ScopedArgon2Availability(const ScopedArgon2Availability&) = delete;
    ScopedArgon2Availability& operator=(const ScopedArgon2Availability&) = delete;

  private:
    bool previous_;
};

}  // namespace ferrolume
