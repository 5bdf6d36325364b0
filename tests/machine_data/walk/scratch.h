// The confirm walk's scratch folder: where a corpus file is loaded from and saved to.
#ifndef TESTS_MACHINE_DATA_WALK_SCRATCH_H
#define TESTS_MACHINE_DATA_WALK_SCRATCH_H

#include <string>

namespace walk {

/* The folders a file is walked in: the file is loaded from "in" and saved into "out" under its
   own name, so that the name filing stores (C(6)) is the one the load stored. They lie in memory
   (/dev/shm) where that can be written: a save makes its file durable (fsync), which on a disk
   costs more than the rest of a walk. A walk that prints (the maintenance dump to the line
   printer) hands its file to a print queue: a fake lp first on PATH takes every job, so that
   the print files are removed as after a print (a program that ends at once, where the build
   makes one, else a shell script). Everything is removed, and PATH and the working
   folder put back, at the end. A folder that cannot be made or entered throws
   std::runtime_error. */
class Scratch {
public:
    /* under: the folder to make it in when /dev/shm cannot be written */
    explicit Scratch(const std::string &under);
    ~Scratch();
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    /* Puts a copy of the file (a path) into "in"; its bare name. */
    std::string take(const std::string &path) const;
    void to_in() const;
    void to_out() const;

private:
    std::string root_, cwd_, path_;
};

} // namespace walk

#endif
