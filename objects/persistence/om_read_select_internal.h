/*
 * Selective and stepwise loading of object files, library-internal: the options a selective,
 * stepwise or remaining read gives the reader core, the pass over the objects that such a read
 * makes in place of the whole read's, and the stand-ins (stubs) for the objects it leaves out.
 *
 * The reader core (om_read.cpp) owns the file, its streams, the class table and the objects
 * table; it offers what a pass needs through the Port below and calls the Selection at the few
 * points where a selective read differs from a whole one.
 */
#ifndef OBJECTS_PERSISTENCE_OM_READ_SELECT_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_READ_SELECT_INTERNAL_H

#include <cstdint>
#include <vector>

#include <torvo/tag.h>

struct OM_root_object_s;
struct OM_attribute_s;
struct OM_pointer_vla_s;

namespace omsel {

enum class Mode : uint8_t {
    whole,     /* OM_read_file: every object */
    classes,   /* OM_selective_read_file: the objects of some classes */
    tags,      /* OM_selective_read_objects: the objects of some tags */
    remaining, /* OM_read_remaining_objects: every object not loaded yet */
};

/* One class of the file as a pass sees it (class table order). */
struct ClassView {
    int32_t first_label = 0;
    int32_t count = 0;
    int32_t first_untagged = -1; /* index among the untagged objects, -1 for tagged classes */
    int classp = 0;              /* the running class; 0 when the class was left unresolved */
    bool tagged = false;         /* also set for an unresolved class */
    bool root = false;
    bool selected = false;
};

/* What a pass asks of the reader core. */
class Port {
public:
    virtual ~Port() = default;
    /* The root object of the load (given, or read at label 0), null before it is known. */
    virtual OM_root_object_s *port_root() = 0;
    virtual TAG_file_t *port_file() = 0;
    /* The sub file id that the file gives a label of a tagged class. */
    virtual uint32_t port_sub_file_id(int32_t label) = 0;
    /* The file's tag of a label of a tagged class, made without a pointer when there is none. */
    virtual TAG_t port_tag_of_label(int32_t label) = 0;
    /* Reads the object of a label of class k (finding it through the offsets table) and
       returns it; a tagged object takes the file's tag for its sub file id, replacing the stub
       that held it. */
    virtual void *port_read(int32_t k, int32_t label) = 0;
    /* An object of the label that is loaded already: every slot waiting for the label gets it. */
    virtual void port_enter(int32_t label, void *object) = 0;
    /* The stored bytes of a label's data. */
    virtual std::vector<uint8_t> port_object_bytes(int32_t label) = 0;
};

/* The options of one selective, stepwise or remaining read, and its working state. */
class Selection {
public:
    Mode mode = Mode::whole;
    OM_root_object_s *root = nullptr; /* given by the caller of a stepwise read */
    /* By classes. */
    std::vector<int> classes;
    bool lazy = false;
    bool include_subclasses = false;
    /* By tags: the wanted sub file ids, ascending. */
    std::vector<uint32_t> wanted;
    /* The file's load state before this read (2 for a first read). */
    int previous_state = 2;

    std::vector<ClassView> views;
    int32_t n_untagged = 0;

    /* The load state this read gives the file: 1 for a read by classes or tags, else 0. */
    int load_state() const { return mode == Mode::classes || mode == Mode::tags ? 1 : 0; }
    /* Whether this read takes the whole file (whole or remaining): only then can it tell which
       stubs of the file stand for objects the file no longer holds. */
    bool whole() const { return mode == Mode::whole || mode == Mode::remaining; }
    /* Whether a class of the running system is selected by a read by classes (root classes of a
       load without a given root included). */
    bool selects(int classp) const;
    /* In a lazy read, whether a class of the file that the running system lacks may stay
       unresolved: it is neither selected nor the superclass of a class that is. supers holds the
       file's superclass indexes, resolved the running class of each class info (0 none). */
    bool may_leave_unresolved(int32_t k, const std::vector<int32_t> &supers, const std::vector<int> &resolved) const;
    /* Fills views[k].selected and first_untagged once the classes are numbered. */
    void number();
    /* Whether the object of a label of class k is in place by the end of this pass: threading
       a reference to it is then sound. */
    bool in_pass(int32_t k) const;

    /* Before the objects: a later step refuses a file that changed since the first step. */
    void check_step(Port &port, int32_t n_objects);
    /* After the objects, before the file is closed: a first step notes what the later ones
       compare. */
    void note_step(Port &port, int32_t n_objects);
    /* After a successful read: the note kept (state 1) or dropped (state 0). */
    void commit_step(TAG_file_t *file);

    /* The pass over the objects of a read by classes, by tags or of the remaining objects. */
    void run(Port &port);
    /* A reference from a slot to a label of class k whose object is not read in this pass: the
       object when it is loaded, else a stub standing for it, with a stub reference for the slot
       (the tag slot of a tag reference included). tag is the target's tag (tagged classes), else
       0. */
    struct Reached {
        void *object = nullptr;
        TAG_t tag = 0;
    };
    Reached reach(Port &port, int32_t k, int32_t label, void *holder, int offset, OM_attribute_s *attribute);
    /* An object of a label of class k that this pass read and the reader then took out of the
       objects table (the save audit objects of format 4): the root's untagged objects array no
       longer keeps it for a later step. */
    void forget(Port &port, int32_t k, int32_t label, const void *object);
    /* At the end of the load: a read of the remaining objects deletes the root's untagged
       objects array. */
    void finish(Port &port);

private:
    std::vector<uint8_t> step_bytes_;
    bool step_noted_ = false;
    int32_t step_objects_ = 0;

    OM_pointer_vla_s *untagged_array(Port &port, bool create);
};

} // namespace omsel

/* The reader core run with a selection (null: a whole read). The caller has checked the load
   state; raises as OM_read_file does. */
void *OM__read_selected(TAG_file_t *file, const char *name, omsel::Selection *selection);

#endif
