/*
 * Maps what came of sealing or opening a file to the status the process exits with. Outcomes that
 * call for the same status share one, such as Busy for both a locked file and one open for
 * writing.
 */
#include "cli/ExitStatus.h"

namespace kolvex::cli {

ExitStatus exitStatusOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return Success;
    case Outcome::DoneNotDurable:
        return NotDurable;
    case Outcome::DoneAccessNotKept:
        return AccessNotKept;
    case Outcome::WrongPassword:
        return WrongPassword;
    case Outcome::Damaged:
    case Outcome::HeaderCut:
    case Outcome::HeaderUnended:
        return Damaged;
    case Outcome::PasswordNotEncodable:
        return PasswordNotEncodable;
    case Outcome::NotWritable:
        return NotWritable;
    case Outcome::HardLinked:
        return HardLinked;
    case Outcome::NoSpace:
        return NoSpace;
    case Outcome::Busy:
    case Outcome::OpenForWriting:
        return Busy;
    case Outcome::NotOnDisk:
        return NotOnDisk;
    case Outcome::ProtectedFolder:
        return ProtectedFolder;
    case Outcome::AlreadySealed:
        return AlreadySealed;
    case Outcome::Changed:
        return Changed;
    case Outcome::OutOfMemory:
        return OutOfMemory;
    case Outcome::Cancelled:
        return Cancelled;
    }
    // Reached by an outcome that has no case above, so an enumerator added to Outcome without one
    // here exits as FileFailed, 16.
    return FileFailed;
}

} // namespace kolvex::cli
