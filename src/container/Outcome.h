#pragma once

namespace kolvex {

// What sealing or opening a file came to. Everything but the three Done outcomes leaves the file
// exactly as it was. A failing file operation is not an outcome: it throws FileError, and the
// file keeps its former content then too (FileError's step says when not).
enum class Outcome {
    Done,
    DoneNotDurable,    // replaced, but a sync after the rename failed: not confirmed on disk
    DoneAccessNotKept, // replaced, but readable by its owner alone: the former access not given
    WrongPassword,
    Damaged,              // a sealed file whose body is not armour text
    HeaderCut,            // a sealed file whose first line is shorter than the header
    HeaderUnended,        // a sealed file that ends with its header, without a line end
    PasswordNotEncodable, // the password holds a character Windows-1251 cannot hold
    NotWritable,          // the file or its folder may not be written (permissions, immutable)
    HardLinked,           // other names of the file would keep the former content
    NoSpace,              // the folder has too little free space for the new content
    Busy,                 // another program, or another Kolvex, holds a lock on the file
    OpenForWriting,       // another program has the file open for writing
    NotOnDisk, // on a file system of the kernel's (proc, sysfs ...): its size is not its content's
    ProtectedFolder, // a sticky folder in which only its or the file's owner may replace it
    AlreadySealed,   // to be sealed, but it begins with the signature by the time work starts
    Changed,         // changed by another program while Kolvex worked on it
    OutOfMemory,     // the memory ran out during the work
    Cancelled,       // stopped when asked, before the file was replaced
};

// The outcome's name as it stands above ("Done", "WrongPassword" ...), for the reports of tests
// and benchmarks: in a file of its own, which the programs, never calling it, do not link.
const char* outcomeName(Outcome outcome);

} // namespace kolvex
