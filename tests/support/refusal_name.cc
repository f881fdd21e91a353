/*
 * Maps each enumerator to a string literal through one switch. It keeps no state, and the pointer
 * it returns stays valid for the whole run, so a caller may store it but must not free it.
 */
#include "support/refusal_name.h"

namespace musters::testing {

using platform::Refusal;

const char* refusal_name(Refusal refusal) {
  switch (refusal) {
    case Refusal::None:
      return "None";
    case Refusal::AccessDenied:
      return "AccessDenied";
    case Refusal::LockViolation:
      return "LockViolation";
    case Refusal::WriteProtected:
      return "WriteProtected";
    case Refusal::PathNotFound:
      return "PathNotFound";
    case Refusal::FileNotFound:
      return "FileNotFound";
    case Refusal::NoFreeHandle:
      return "NoFreeHandle";
    case Refusal::DirectoryFull:
      return "DirectoryFull";
    case Refusal::DiskFull:
      return "DiskFull";
    case Refusal::DeviceNotReady:
      return "DeviceNotReady";
    case Refusal::MediaError:
      return "MediaError";
    case Refusal::DeviceFault:
      return "DeviceFault";
    case Refusal::DeviceUnavailable:
      return "DeviceUnavailable";
    case Refusal::DeviceIo:
      return "DeviceIo";
    case Refusal::BadName:
      return "BadName";
    case Refusal::BadPosition:
      return "BadPosition";
    case Refusal::SpecialFile:
      return "SpecialFile";
    case Refusal::Other:
      return "Other";
  }
  // Reached when the value matches no case above, such as an integer cast to the type; the caller
  // still gets a printable string, not null.
  return "?";
}

}  // namespace musters::testing
