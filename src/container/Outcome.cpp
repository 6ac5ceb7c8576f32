/*
 * Maps each Outcome to a string literal, so the pointer stays valid for the whole run and the
 * caller frees nothing.
 */
#include "container/Outcome.h"

namespace kolvex {

const char* outcomeName(Outcome outcome) {
    // Without a default case, a compiler that warns of unhandled enumerators can point out one
    // added to the enum but not here.
    switch (outcome) {
    case Outcome::Done:
        return "Done";
    case Outcome::DoneNotDurable:
        return "DoneNotDurable";
    case Outcome::WrongPassword:
        return "WrongPassword";
    case Outcome::Damaged:
        return "Damaged";
    case Outcome::HeaderCut:
        return "HeaderCut";
    case Outcome::HeaderUnended:
        return "HeaderUnended";
    case Outcome::PasswordNotEncodable:
        return "PasswordNotEncodable";
    case Outcome::NotWritable:
        return "NotWritable";
    case Outcome::HardLinked:
        return "HardLinked";
    case Outcome::NoSpace:
        return "NoSpace";
    case Outcome::DoneAccessNotKept:
        return "DoneAccessNotKept";
    case Outcome::Busy:
        return "Busy";
    case Outcome::OpenForWriting:
        return "OpenForWriting";
    case Outcome::NotOnDisk:
        return "NotOnDisk";
    case Outcome::ProtectedFolder:
        return "ProtectedFolder";
    case Outcome::AlreadySealed:
        return "AlreadySealed";
    case Outcome::Changed:
        return "Changed";
    case Outcome::OutOfMemory:
        return "OutOfMemory";
    case Outcome::Cancelled:
        return "Cancelled";
    }
    // Reached only by a value that is no enumerator, such as one cast from an integer; the caller
    // still gets text, not null.
    return "unknown";
}

} // namespace kolvex
