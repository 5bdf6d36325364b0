/*
 * Object file reader: the printout of a failed read (om_read_report.cpp).
 */
#ifndef OBJECTS_PERSISTENCE_OM_READ_REPORT_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_READ_REPORT_INTERNAL_H

#include <cstdint>
#include <vector>

namespace omread_report {

/* One input stream of the reader as the printout shows it: no buffer at all, or the bytes of
   its buffer [begin, end) with the read pointer next, and the file position just past them. */
struct Stream {
    const char *name = "";
    bool has_buffer = false;
    const uint8_t *begin = nullptr;
    const uint8_t *next = nullptr;
    const uint8_t *end = nullptr;
    int64_t position = 0;
};

/* What the reader knew when it failed. */
struct Failure {
    /* The objects being filled, outermost first (the object being read, then the arrays and
       subobjects inside it down to the innermost); empty between objects. */
    std::vector<const void *> objects;
    /* The physical offset of the object data in its file (the file functions' seek request 99;
       below 1 when positions are those of the object data). */
    int64_t physical_offset = -1;
    std::vector<Stream> streams;
    /* The label being read (-1 between objects), where its data starts and where the next
       object's data starts. */
    int32_t label = -1;
    int64_t object_start = 0;
    int64_t next_start = 0;
};

/* Prints the failure on standard output; the objects briefly, as suspect objects, on the system
   log. */
void print(const Failure &f);

} // namespace omread_report

#endif
