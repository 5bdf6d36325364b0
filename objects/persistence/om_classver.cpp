/*
 * The default maker of class versions: a copy of an old class re-parented under another
 * superclass, kept in a schema of its own (the special conversion schema), which the conversion
 * uses when an old class had another superclass than the one a file's objects need now.
 *
 * How it works
 *  - The old class, its first superclass link, its own attributes and, for constrained
 *    attributes, their initial value and bounds are gathered in a set and copied in one step by
 *    the object copier, whose root map sends the old class's root object to the schema's. The
 *    copier re-links the copies among themselves (the copied link's subclass, each attribute's
 *    defining class and chain), so only what points outside the set is mended here.
 *  - Object ids: the class and its attributes are tagged first (a tag keeps the object's id as its
 *    sub-file id); each copy then gives up the tag the copier gave it and takes the id of the
 *    object it copies, so comparisons by object id pair the version with the old class. The tag
 *    is released from the tag table, not only unflagged, so that no entry is left pointing at a
 *    copy.
 *  - The copy goes to the front of the schema's class chain, loses its id, its level index and
 *    its layout tables, and has no subclasses; its link's superclass becomes the requested one.
 *    It is then treated as a loaded old class: it gets an old class id, joins its superclass's
 *    subclass chain and is laid out in conversion mode.
 *  - Every write is logged, so an undo mark placed before the conversion removes the version.
 *
 * The module keeps no process-global state (the hook that names it lives with the class-version
 * table).
 */
#include "objects/core/om_class_internal.h"
#include "objects/core/om_classlife_internal.h"

#include "foundation/error_internal.h"

#include <torvo/om_classver.h>
#include <torvo/om_copy.h>
#include <torvo/om_map.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/tag.h>

#include <vector>

namespace {

bool is_constrained(const OM_attribute_t *att) { return OM_is_subclass(att->isa, OM_constrained_attribute_c); }

/* The objects a class version is copied from: the class, its first superclass link, its own
   attributes and the value objects of constrained ones (tagged objects first get their tag). */
std::vector<void *> version_sources(OM_class_t *cls)
{
    std::vector<void *> sources;
    OM_allocate_object_tag(cls);
    sources.push_back(cls);
    sources.push_back(cls->superclass_links);
    for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute) {
        OM_allocate_object_tag(a);
        sources.push_back(a);
        if (!is_constrained(a))
            continue;
        auto *c = reinterpret_cast<OM_constrained_attribute_t *>(a);
        for (OM_value_s *v : {c->initial_value, c->lower_bound, c->upper_bound})
            if (v)
                sources.push_back(v);
    }
    return sources;
}

/* A copy takes the object id of the object it copies, in place of the tag the copier gave it. */
void keep_object_id(void *copy, const void *source)
{
    const uint32_t id = TAG_ask_sub_file_id_of_tag(static_cast<const OM_tagged_head_t *>(source)->tag);
    OM_clear_object_tag(copy);
    OM_force_set_object_id(copy, id);
}

/* Copies the sources into the schema's root object; returns the map from each source to its
   copy (the caller deletes it). */
void *copy_into_schema(const std::vector<void *> &sources, OM_schema_t *schema)
{
    void *set = OM_create_set(schema);
    for (void *s : sources)
        if (!OM_is_member_of_set(set, s))
            OM_insert_into_set(set, s);
    void *root_map = OM_create_object_map();
    OM_insert_into_map(root_map, OM_ask_root_object(sources.front()), OM_ask_root_object(schema));
    void *copies = nullptr;
    OM_copy_objects(set, root_map, &copies, nullptr, nullptr);
    OM_delete_object(set);
    OM_delete_object(root_map);
    return copies;
}

OM_class_t *make_version(OM_schema_t *schema, OM_class_t *cls, OM_class_t *superclass)
{
    if (!cls->superclass_links)
        KV_INTERNAL("Class \"%s\" has no superclass link to re-parent", om_core::name_of(cls));
    const std::vector<void *> sources = version_sources(cls);
    void *copies = copy_into_schema(sources, schema);
    auto copy_of = [&](void *source) { return OM_lookup_in_map(copies, source); };

    auto *version = static_cast<OM_class_t *>(copy_of(cls));
    auto *link = static_cast<OM_class_link_t *>(copy_of(cls->superclass_links));
    keep_object_id(version, cls);
    for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
        keep_object_id(copy_of(a), a);
    OM_delete_object(copies);

    OM__log_for_write(schema);
    OM__log_for_write(version);
    version->next_class_in_schema = schema->first_class;
    schema->first_class = version;
    version->id = 0;
    version->level = -1;
    version->index = -1;
    OM__free_array(version->flat_attributes);
    OM__free_array(version->pointer_offsets);
    OM__free_array(version->pointer_properties);
    version->flat_attributes = nullptr;
    version->pointer_offsets = nullptr;
    version->pointer_properties = nullptr;
    version->state &= ~(OM_class_state_initialised | OM_class_state_initial_values | OM_class_state_compared);
    /* The copy shares nothing below or beside the old class: no subclasses of its own, no
       variable attribute inherited from the old superclass, one superclass link. */
    version->subclass_links = nullptr;
    if (version->variable_attribute && version->variable_attribute->defining_class != version)
        version->variable_attribute = nullptr;
    version->superclass_links = link;
    OM__log_for_write(link);
    link->superclass = superclass;
    link->subclass = version;
    link->next_superclass_link = nullptr;
    link->next_subclass_link = nullptr;

    OM__special_class_just_loaded(version);
    return version;
}

} // namespace

extern "C" {

KV_API OM_class_t *OM__create_class_version(OM_schema_t *schema, OM_class_t *cls, OM_class_t *superclass)
{
    return kv::boundary([&] { return make_version(schema, cls, superclass); });
}

} // extern "C"
