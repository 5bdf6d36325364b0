/*
 * Start-up of the object manager: OM_init_module, the boot proper (OM_boot_module), the object
 * manager's TAG data manager "OM" and its loaded function.
 *
 * How it works
 *  - The boot runs once per process: the foundation services it needs, the undo journal, the
 *    tag table and the conversion of old classes (each guarding itself), then the object manager's own steps in order: its data
 *    manager, object memory, the function registry, the meta schema, the filing functions, the
 *    error texts and the default file functions; then the class checkers, the callback
 *    reasons and, once the state is 2, the back-pointer manager. The steps are one table run in
 *    order. Its state is 0 before, 1 while it runs and 2 after: an error inside the boot leaves
 *    1, and a later call is refused (580505) rather than building a second world over a
 *    half-made one.
 *  - OM_init_module boots and then runs the steps of the built-in schemas that follow the boot;
 *    those steps guard themselves, so a second call rebuilds nothing. Its last step tracks the
 *    classes named in OM_LEAK_CHECKING for leaks (again on every call: leak tracking ignores a
 *    class tracked already).
 *  - The object manager is never shut down: OM_exit_module does nothing.
 *
 * Process state (the boot state and the callback reasons) sits in one struct.
 */
#include "objects/core/om_object_internal.h"

#include "objects/access/om_access_internal.h"
#include "objects/access/om_checks_internal.h"
#include "objects/core/om_boot_internal.h"
#include "objects/core/om_constrained_internal.h"
#include "objects/core/om_error_internal.h"
#include "objects/core/om_function_internal.h"
#include "objects/core/meth_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/persistence/om_io_internal.h"

#include <torvo/bpm.h>
#include <torvo/om_map.h>
#include <torvo/trav.h>
#include <torvo/callback.h>
#include <torvo/conv.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_method.h>
#include <torvo/om_rog.h>
#include <torvo/om_tag.h>
#include <torvo/sm.h>
#include <torvo/om_class.h>
#include <torvo/om_verify.h>
#include <torvo/undo.h>

#include <cstdlib>
#include <string>

void (*OM__boot_step_hook)(const char *step) = nullptr;

int OM_delete_tagged_obj_reason = 0;
int OM_delete_root_obj_reason = 0;

namespace {

struct BootState {
    int state = 0; /* 0 before, 1 while booting, 2 after */
};
BootState boot;

/* The boot's steps in order; the trace hook (tests) is told each step's name before it runs. */
struct BootStep {
    const char *name;
    void (*run)();
};

constexpr BootStep kBootSteps[] = {
    {"OM__init_object_services", OM__init_object_services},
    {"ERROR_init_module", ERROR_init_module},
    {"MACH_init_module", MACH_init_module},
    {"SM_init_module", SM_init_module},
    {"UNDO_init_module", UNDO_init_module},
    {"TAG_init_module", TAG_init_module},
    {"CALLBACK_init", [] { CALLBACK_init(); }},
    {"CONV_init_module", CONV_init_module},
    {"OM__init_tags", OM__init_tags},
    {"OM__init_storage", OM__init_storage},
    {"OM__init_functions", OM__init_functions},
    {"OM__create_meta_schema", OM__create_meta_schema},
    /* The meta classes' descriptors; objects made from now on get theirs at creation, those of
       the meta schema made before are given theirs here. */
    {"OM_init_meta_descriptors",
     [] {
         OM__init_tag_methods();
         OM_init_meta_descriptors();
         OM__init_constrained_descriptor();
         OM__services.set_method_descriptor = OM__set_method_descriptor;
         OM__set_meta_method_descriptors();
     }},
    {"OM__init_filing_fns", OM__init_filing_functions},
    {"OM__init_error_table", OM__init_error_table},
    {"OM_set_default_io_functions", OM_set_default_io_functions},
    /* The action of methodic objects ("prexfer_dependent"); the registry is never undone, so
       it is declared once per process. */
    {"METH__init_actions",
     [] {
         METH__init_actions();
         METH__set_traversal_functions(TRAV_traverse_reference, TRAV_ask_user_closure);
     }},
    {"OM_add_class_checker OM_object", [] { OM_add_class_checker(OM_object_c, OM__check_object, nullptr); }},
    {"OM_add_class_checker OM_subobject", [] { OM_add_class_checker(OM_subobject_c, OM__check_subobject, nullptr); }},
    {"OM_add_class_checker OM_versioned_object",
     [] { OM_add_class_checker(OM_versioned_object_c, OM__check_versioned_object, nullptr); }},
    {"OM_add_class_checker OM_stub",
     [] {
         OM_add_class_checker(OM_stub_c, OM__check_stub, nullptr);
         OM__init_stubs();
     }},
    {"OM_add_class_checker OM_attribute", [] { OM_add_class_checker(OM_attribute_c, OM__check_attribute, nullptr); }},
    {"CALLBACK_add_reason",
     [] {
         OM_delete_tagged_obj_reason = CALLBACK_add_reason("OM: delete tagged object reason");
         OM_delete_root_obj_reason = CALLBACK_add_reason("OM: delete root object reason");
     }},
};

void trace_step(const char *name)
{
    if (OM__boot_step_hook)
        OM__boot_step_hook(name);
}

void boot_steps()
{
    boot.state = 1;
    for (const BootStep &step : kBootSteps) {
        trace_step(step.name);
        step.run();
    }
    boot.state = 2;
    trace_step("BPM_init_module");
    BPM_init_module();
}

/* Leak checking of the classes named in OM_LEAK_CHECKING: names separated by single blanks; an
   empty name (two blanks in a row, or a blank at the end) ends the list. */
void start_leak_checking()
{
    const char *value = std::getenv("OM_LEAK_CHECKING");
    if (!value)
        return;
    std::string names = value;
    size_t at = 0;
    while (at < names.size()) {
        const size_t blank = names.find(' ', at);
        const std::string name = names.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        if (name.empty())
            break;
        const int class_id = OM_lookup_class(name.c_str());
        if (class_id < 0) {
            ERROR_lprintf("Unable to find class of %s to track\n", name.c_str());
        } else {
            OM_track_class(class_id);
            ERROR_lprintf("Tracking objects of class %s\n", name.c_str());
        }
        if (blank == std::string::npos)
            break;
        at = blank + 1;
    }
}

} // namespace

int OM__boot_state() { return boot.state; }

void OM__init_object_services()
{
    OM__services.ask_file_head = OM_ask_file_head;
    OM__services.set_object_id = OM_set_object_id;
    OM__services.allocate_object_tag = OM_allocate_object_tag;
    OM__services.create_object = OM_create_object;
    OM__services.delete_object = OM_delete_object;
    OM__services.ask_object_tag = OM_ask_object_tag;
}

extern "C" {

KV_API void OM_boot_module(void)
{
    kv::boundary([] {
        if (boot.state == 2)
            return;
        if (boot.state == 1)
            KV_RAISE(580505, "OM_boot_module called when half initialised");
        boot_steps();
    });
}

KV_API void OM_init_module(void)
{
    /* The built-in schemas "OM_maps" and "OM_BASIC", root object groups and leak checking follow
       the boot; each guards itself, so a second call rebuilds nothing. The class version hook
       joins between the two schemas with its module. */
    trace_step("OM_boot_module");
    OM_boot_module();
    trace_step("OM_maps_init_schema");
    OM_maps_init_schema();
    trace_step("OM_BASIC_init_schema");
    OM_BASIC_init_schema();
    trace_step("OM__init_root_object_groups");
    OM__init_root_object_groups();
    trace_step("leak checking");
    kv::boundary([] { start_leak_checking(); });
}

KV_API void OM_exit_module(void) {}

KV_API void OM__init_tags(void)
{
    OM_tag_data_manager_id = TAG_register_data_manager("OM", TAG_LOCATION_FILE_BASED, TAG_ID_POINTER);
    TAG_register_tag_loaded_fn(OM_tag_data_manager_id, OM_is_tag_loaded);
    TAG_register_tag_deleted_fn(OM_tag_data_manager_id, OM_is_tag_deleted);
}

} // extern "C"
