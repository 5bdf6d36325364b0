/*
 * Error texts of the object manager: the 153 numbers in use of its range 580000 to 584999.
 *
 * The texts are what the error system gives for the number itself (in the system log and to a
 * caller that asks for an error's text); each raise adds a message of its own. They live in one
 * table of {number, text} pairs in ascending order, ended by number 0, which the boot registers
 * with the error system's table decoder. Numbers of the range that the table does not hold
 * (580148 to 580499 and from 580506) have no text.
 */
#include "objects/core/om_error_internal.h"

#include <cstddef>
#include <iterator>

#include <torvo/error.h>

namespace {

// Pairs each object manager error number with one fixed text, has the compiler check the count and
// order of the rows, and hands the table to the error system at boot. The texts hold no format
// places, so details such as an address or class name come from the message given at the raise:
// OM_unload_root_object raises 580014 with the object's address, while the row here gives only the
// general meaning. A row's place cannot be computed from its number across the gap: 580147 is at
// index 146 and 580500 at index 147. A new row goes in at its place by number, before the end
// pair.
constexpr ERROR_text_table_t kTexts[] = {
    {580001, "Internal error: an attempt was made to access an attribute not in the relevant class"},
    {580002, "A non-character attribute was used where a character attribute is needed"},
    {580003, "A non-integral attribute was used where an integral attribute is needed"},
    {580004, "A non-logical attribute was used where a logical attribute is needed"},
    {580005, "A non-pointer attribute was used where a pointer attribute is needed"},
    {580006, "A non-real attribute was used where a real attribute is needed"},
    {580007, "A non-tag attribute was used where a tag attribute is needed"},
    {580008, "A non-date attribute was used where a date attribute is needed"},
    {580009, "A dimension subscript for an array attribute was out of range or invalid"},
    {580010, "An attempt was made to initialize an uninstantiable or invalid class"},
    {580011, "OM internal structures have been overwritten and corrupted"},
    {580012, "The OM was unable to allocate memory for initialization or allocation"},
    {580013, "An attempt was made to free an object that had already been freed"},
    {580014, "An operation was attempted on an invalid or unsuitable OM object"},
    {580015, "A pointer to an invalid OM data structure was found"},
    {580016, "Cannot make two schemas, classes or attributes of the same name in one scope"},
    {580017, "An attempt was made to make a class or attribute whose name was too long"},
    {580018, "A variable-length operation was attempted on a non-variable array or class"},
    {580019, "A class cannot have more than one variable attribute"},
    {580020, "Unknown or inapplicable property set for attribute"},
    {580021, "A property was set for a non-VESK attribute only relevant for VESK classes"},
    {580022, "Making a class inherit from a subclass gives a forbidden cyclic structure"},
    {580023, "Functionality attempted not possible in the current version of the OM"},
    {580024, "Attempt to create a class with no contents"},
    {580025, "An operation was attempted on an object needing a file root but lacking one"},
    {580026, "Internal error: attempt to access the tag of non-tagged object"},
    {580027, "Could not open O/S file"},
    {580028, "An O/S file i/o operation failed"},
    {580029, "An invalid attribute type was used for a limit value or filing function"},
    {580030, "Get file error"},
    {580031, "An attempt was made to inherit from a class from which inheritance is forbidden"},
    {580032, "Bound values cannot be set here"},
    {580033, "Transient class variables are not permitted"},
    {580034, "Misuse of dereference attempted"},
    {580035, "Operation (e.g. deletion) forbidden on class with subclasses"},
    {580036, "Class found belonging to a schema that does not know about it"},
    {580037, "The file format was unknown or too old for this operation"},
    {580038, "Could not close O/S file"},
    {580039, "A deleted or invalid class id was used"},
    {580040, "Attempt to create two root objects for a given file head"},
    {580041, "A deleted class was used"},
    {580042, "A deleted attribute id was used"},
    {580043, "Attempt to set the tag of an object to a value already in use, and not for a stub"},
    {580044, "Corrupt data found when loading an OM file"},
    {580045, "Internal tree datastructure limits reached"},
    {580046, "An invalid OM undo mark was used"},
    {580047, "Inconsistent limits were set for a constrained attribute"},
    {580048, "An attempt was made to set a constrained attribute to a value outside its limits"},
    {580049, "A bad size was used for a value"},
    {580050, "String was too long for fixed length character array"},
    {580051, "The length of a string can only be asked if it is NULL-terminated"},
    {580052, "An attribute expected to be of string or character type was neither"},
    {580053, "An array was supplied where a simple attribute was needed"},
    {580054, "A string was too short"},
    {580055, "Inconsistent values given for array element replacement operation"},
    {580056, "Bad number of dimension subscripts given for attribute"},
    {580057, "Internal error: attempt to access a deleted object"},
    {580058, "An attempt was made to use an invalid or deleted attribute id"},
    {580059, "An attempt was made to access an attribute not in the relevant class"},
    {580060, "An attempt was made to save a non-storable object"},
    {580061, "An attempt was made to save a non-saveable attribute (e.g. an untyped pointer)"},
    {580062, "A file being read was not an OM file"},
    {580063, "A class was not known to the OM (e.g. when reading an OM file)"},
    {580064, "An incorrect schema was found reading an OM file"},
    {580065, "An incorrect schema version was found reading an OM file"},
    {580066, "The end of an OM file was reached unexpectedly while reading it"},
    {580067, "An attribute was not known to the OM (e.g. when reading an OM file)"},
    {580068, "The operation cannot be done on an object containing a variable attribute"},
    {580069, "Wrong type of value used (e.g. in replacing attribute values)"},
    {580070, "A non-function attribute was used where a function attribute is needed"},
    {580071, "A non-embedded object attribute was used where an embedded one is needed"},
    {580072, "Attempt to change the class of an embedded object in replacement"},
    {580073, "An operation was attempted that cannot be done to an instanced class"},
    {580074, "An unnamed non-NULL function cannot be saved"},
    {580075, "A function has been declared inconsistently with its forward reference"},
    {580076, "For some reason the OM could not be initialized"},
    {580077, "Not enough space could be allocated to guarantee one rollback"},
    {580078, "A binary tree object set was corrupt"},
    {580079, "An embedded object cannot be deleted in isolation"},
    {580080, "An invalid file id was used"},
    {580081, "The name of an OM registered function was too long"},
    {580082, "A needed function had not been registered (e.g. for an OM hash set)"},
    {580083, "A duplicate file id was used"},
    {580084, "Internal error: invalid pool id for object"},
    {580085, "An operation was attempted that cannot be performed on a non-empty pool"},
    {580086, "An operation was attempted that cannot be performed on the static pool"},
    {580087, "Invalid function table used"},
    {580088, "If a root object already has a non-NULL file id, it cannot be changed"},
    {580089, "An attempt was made to make a VLA of a class for which this is impossible"},
    {580090, "A non-qn-tag attribute was used where a qn-tag attribute is needed"},
    {580091, "No qn tag available"},
    {580092, "A qn tag value was invalid"},
    {580093, "A binary tree object set was modified while being traversed"},
    {580094, "An operation was attempted that could only be done on a versioned object"},
    {580095, "No filing functions were registered for the given type"},
    {580096, "An attempt was made to access the object_id of a tagless object"},
    {580097, "OM object failed check"},
    {580098, "OM world failed check"},
    {580099, "An attempt was made to remove an object from a tag map it was not in"},
    {580100, "An attempt was made to associate an object with a second other object"},
    {580101, "An expected stub reference was not found (probably during deletion)"},
    {580102, "An attempt was made to convert an object to a class of different size"},
    {580103, "A misformatted handle was found reading an OM file"},
    {580104, "Seek through OM file during read failed"},
    {580105, "Selective OM file merge is not yet supported"},
    {580106, "No partially loaded OM file was given, so selective load cannot be performed"},
    {580107, "Invalid argument set given on attempted selective load"},
    {580108, "Bad sub file id found reading an OM file"},
    {580109, "No root object found reading an OM file"},
    {580110, "Could not find relevant schema version during OM file read"},
    {580111, "No schema conversion function registered when needed"},
    {580112, "Classes differ during schema conversion but have no attribute fn registered"},
    {580113, "An attempted schema conversion required an option not available yet"},
    {580114, "An invalid class index was found reading an OM file: probable corruption"},
    {580115, "An invalid handle index was found reading an OM file: probable corruption"},
    {580116, "OM: Unused Error Code!"},
    {580117, "A schema read function was invoked when not registered"},
    {580118, "No class id allocation function was registered with the OM when needed"},
    {580119, "No attribute offset setting function was registered with the OM when needed"},
    {580120, "No allocate attribute id function was registered when needed for evolution"},
    {580121, "No static find attribute by id function was registered when needed"},
    {580122, "Disk is full"},
    {580123, "No permission to access file"},
    {580124, "Requested function has not been declared to the Object Manager"},
    {580125, "Internal error: attempt to write to a locked object"},
    {580126, "Internal error: attempt to free a locked object"},
    {580127, "Failed to traverse while printing objects"},
    {580128, "Attempt to write to freed object"},
    {580129, "Attempt to free an already freed object"},
    {580130, "OM object raised user warnings on check"},
    {580131, "OM world check raised user warnings"},
    {580132, "OM object raised development warnings on check"},
    {580133, "OM world check raised development warnings"},
    {580134, "Attempt to save bad pointer, save aborted"},
    {580135, "Failed to find an object in a set which was supposed to be a member of that set"},
    {580136, "File contains a subobject which is tagged, possible corruption."},
    {580137, "File contains unexpected block of zero bytes, possible NFS corruption."},
    {580138, "auto_back_link attributes must be manipulated by OM_..._ref routines"},
    {580139, "Attribute is not flagged as auto_back_link"},
    {580140, "Mismatch between from and to attribute types"},
    {580141, "A non-relation attribute was used where a relation attribute is needed"},
    {580142, "Attribute and value have inconsistent subobject properties"},
    {580143, "Found bad saved pointer value in file, possible corruption"},
    {580144, "Attempt to save bad function name, save aborted"},
    {580145, "Reaching limit for OM object identifiers - please contact Tessaroq to extend it"},
    {580146, "Hit limit for object identifiers - please contact Tessaroq"},
    {580147, "Attempt to edit characters in shared string"},
    {580500, "Internal error: Bad attribute type being passed around"},
    {580501, "Internal error: Force alloc trying to make a block too small"},
    {580502, "Internal error: Force alloc could not find a suitable block"},
    {580503, "Internal error: Rollback detected internal data inconsistency"},
    {580504, "Internal error: Non-specific OM error"},
    {580505, "Internal error: OM initialization gone wrong"},
    {0, nullptr},
};

// Compares each row's number with the one before it and gives false at the first that is not
// larger. Being constexpr, it can be evaluated in the static_assert below, so a misplaced row
// stops the build and the check costs nothing at run time. It looks at the numbers only: a row
// with a null or wrong text, or a number outside the registered range, would still pass.
constexpr bool ascending()
{
    // Starts at 1 because each step looks back at row i - 1. The bound i + 1 < size leaves out the
    // last row, the end pair, whose number 0 is smaller than 580505 and would make a correct table
    // fail. With 154 rows, i runs from 1 to 152, so the last comparison is 580505 against 580504.
    // The test uses <= so that a number entered twice is refused as well as one out of order. Gaps
    // are accepted: at i = 147, 580500 is compared with 580147 and passes.
    for (size_t i = 1; i + 1 < std::size(kTexts); ++i)
        if (kTexts[i].number <= kTexts[i - 1].number)
            return false;
    // Reached when no neighbouring pair failed. As the order is strict between neighbours, it
    // holds for the whole table, so no number occurs twice even in rows far apart. A table holding
    // just one row and the end pair would also arrive here, since the loop would have nothing to
    // compare.
    return true;
}
// The two runs give 147 + 6 = 153 rows, and the 1 is the end pair, which std::size counts too. A
// row lost or added by accident changes the total and stops the build, so a deliberate addition
// must change the 153 along with the table, and the ranges named in the message when they move.
// The count alone does not show which numbers are present: a row renumbered from 580147 to 580148
// would keep the total and the order, and both checks would pass.
static_assert(std::size(kTexts) == 153 + 1, "580001-580147 and 580500-580505, and the end pair");
// Complements the count above: dropping one row and entering another twice leaves 154 rows, but
// the repeated number fails here. The check relies on the end pair being last, because ascending()
// skips the final row without looking at what it holds.
static_assert(ascending(), "numbers in ascending order");

} // namespace

/* Registers the object manager's error range with its texts. Called once by the boot. */
void OM__init_error_table()
{
    // Registers the whole block from 580000 to 580000 + 5000 - 1 = 584999, not just the numbers
    // that have rows, so the gap and the unused upper part belong to the object manager as well.
    // No row count is passed with kTexts, which is why the table has to carry its own end pair;
    // without it nothing would mark where the rows stop. The table is a constant at namespace
    // scope, so its address stays valid for the life of the program and the pointer given here
    // does not dangle after this function returns. A table built in a local variable could not be
    // handed over with that assurance.
    ERROR_register_decoder_fn(OM_ERROR_BASE, OM_ERROR_COUNT, ERROR_decode_in_table, kTexts);
}
