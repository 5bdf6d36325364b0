#!/usr/bin/env python3
"""Reference writer of object files of the older formats 2 to 6, independent of the library.

Written from the description of the older formats alone; it takes the encoders and the byte
sink of om_file_oracle.py (compact numbers, byte order) and lays out the differences:

  * formats 2 and 3: no object counts, offsets, sub file id or external file tables and no
    patched header words; each object is preceded by its int16 class index (format 2: one byte
    before it); a tagged object holds its sub file id in its data where its tag attribute stands
    (format 2: two int16 words a and b, the id being a x 65535 + b; format 3: an int32); format 2
    has 4 bytes before every attribute of a storable object, transient ones included; the root
    (and in format 2 the schema) object has a fixed layout; the number of external references
    follows the objects;
  * format 4: the root and the save audit trails and entries are labelled objects of fixed
    layouts; a qn_tag value is followed by 2 bytes; (the golden file also holds the external
    file records of older writers: version '1' without history, and the oldest form, the data
    manager's name and the file name alone);
  * formats 5 and below: 4 bytes follow every array's element count; trailer attribute handles
    of the schema "OM" name "flags" where the current name is "om_flags";
  * formats 2 to 5, and 6 under flag 0x40: attribute (and class) objects in the older layout;
  * format 6: the current layout of ordinary objects, no superclass table.

Usage:
    om_file_oracle_old.py OUTDIR     writes om_golden_fmt<N>.om (N = 2 to 6, and 6cur) and the damaged
                                     files om_damaged_<case>.om into OUTDIR

The scene (the tests' expected values are derived from it; its values are given in the comments
of write()): a root object, three nodes of class "onode" and two plain objects of class "oplain"
of schema "OLDFMT" version 1 and an attribute object; in format 2 also a schema object, in
format 4 two save audit trails with three entries out of save-time order, in formats 5 and 6 one
trail with one entry as subobjects of the root.

Padding bytes are written 0xEE, so that a reader that does not skip them reads garbage.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import om_file_oracle as oracle  # noqa: E402

PAD = 0xEE

# Flat attributes of the classes as the running system lays them out (inherited first, then a
# class's own in the order of the layout rule), from index 2 on (after isa and om_flags):
# (name, type, transient). 'tag' is the object's own tag.
STORABLE = [('om_method_descriptor', 'skip', True), ('root_object', 'skip', True),
            ('save_label', 'skip', True)]
TAGGED = STORABLE + [('tag', 'owntag', False)]
FLAT = {
    'onode': TAGGED + [('ratio', 'double', False), ('label', 'string', False), ('list', 'intarray', False),
                       ('kind', 'pointer', False), ('attr', 'pointer', False), ('other', 'pointer', False),
                       ('next', 'pointer', False), ('value', 'int', False), ('mark', 'tag', False),
                       ('qn', 'qn', False)],
    'oplain': STORABLE + [('owner', 'pointer', False), ('code', 'short', False)],
    # Formats 5 and 6 read the root in the current layout.
    'OM_root_object': TAGGED + [('file_head', 'pointer', False), ('name', 'string', False),
                                ('world_next', 'skip', True), ('save_audit', 'subobject', False),
                                ('local_file_stubs', 'skip', True), ('file_id', 'skip', True),
                                ('untagged_objects', 'skip', True), ('storable_object_list', 'skip', True),
                                ('referenced_save_histories', 'skip', True), ('sorted_entries', 'skip', True),
                                ('root_object_group', 'skip', True), ('next_object_id', 'int', False),
                                ('status_flags', 'skip', True), ('version', 'short', False),
                                ('read_only', 'u8', False), ('modified', 'u8', False)],
    'OM_save_audit_trail': [('om_method_descriptor', 'skip', True), ('subobject_owner', 'skip', True),
                            ('program_version', 'string', False), ('next', 'subobject', False),
                            ('saves', 'subobject', False)],
    'OM_save_audit_trail_entry': [('om_method_descriptor', 'skip', True), ('subobject_owner', 'skip', True),
                                  ('user', 'string', False), ('previous_save', 'subobject', False),
                                  ('save_time', 'int', False), ('magic_cookie', 'int', False),
                                  ('max_object_id', 'int', False), ('version', 'short', False),
                                  ('machine', 'short', False)],
}

# Sub file ids of the root, the three nodes, and (format 2) the schema; in format 2 as words.
SUB_WORDS = {'root': (0, 1), 'node': [(1, 2), (0, 900), (2, 0xFFFF)], 'schema': (0, 7), 'attribute': (0, 777)}
SCHEMA_ABC = (0x12345678, 0x0BADF00D, 0x00AB)  # format 2 root name "0badf00d00ab12345678"
AUDIT4 = [  # format 4 trails, newest first: program, entries newest first (user, time, version, machine)
    ('progA', [('ann', 1300000000, 4, 2), ('ann', 1100000000, 2, 2)]),
    ('progB', [('bob', 1200000000, 3, 1)]),
]
AUDIT5 = ('prog5', ('eve', 1500000000, 6, 3, 77, 9))  # program; user, time, version, machine, cookie, max id


def sub_id(words):
    return words[0] * 65535 + words[1]


def scene(fmt):
    """Classes (schema, version, name) and objects (class name, fields) of the file of format fmt,
    labels in class table order."""
    classes = [('OM', 1, 'OM_root_object'), ('OLDFMT', 1, 'onode'), ('OLDFMT', 1, 'oplain'),
               ('OM', 1, 'OM_attribute')]
    if fmt == 2:
        classes.append(('OM', 1, 'OM_schema'))
    if fmt == 4:
        classes += [('OM', 1, 'OM_save_audit_trail'), ('OM', 1, 'OM_save_audit_trail_entry')]
    if fmt in (5, 6):
        classes += [('OM', 1, 'OM_save_audit_trail'), ('OM', 1, 'OM_save_audit_trail_entry')]
    return classes


class OldOut(oracle.Out):
    def pad(self, n):
        self.raw(bytes([PAD]) * n)

    def string(self, text):
        if text is None:
            self.u8(0)
            return
        b = text.encode() + b'\0'
        self.u8(3)
        self.int(len(b))
        self.raw(b)


def write(fmt, flags, representation, patched=None, variant=None):
    """The bytes of the file of a format and what the second pass needs (the object offsets,
    the late header words); variant 'audit_ref' makes node 2's other refer to the first save
    audit trail of a format 4 file, which no object but the root and the trails may reach."""
    classes = scene(fmt)
    index = {name: k for k, (_, _, name) in enumerate(classes)}
    compact = bool(flags & 0x4)
    out = OldOut(representation[0] != 1, compact, compact and representation[2] == 0)
    tables = fmt >= 4
    n_nodes = 3
    # Labels: root 0, nodes 1..3, plains 4..5, the attribute object 6, then schema (2) or audit
    # objects (4).
    labels = {'root': 0, 'node': [1, 2, 3], 'plain': [4, 5], 'attribute': 6}
    n = 7
    if fmt == 2:
        labels['schema'] = 7
        n = 8
    audit_labels = []
    if fmt == 4:
        trails = list(range(7, 7 + len(AUDIT4)))
        entries = list(range(7 + len(AUDIT4), 7 + len(AUDIT4) + sum(len(e) for _, e in AUDIT4)))
        audit_labels = trails + entries
        n = 7 + len(audit_labels)
    out.n_objects = n
    late = patched or {'R': -1, 'E': -1, 'xoff': -1, 'toff': -1, 'offsets': [0] * n}

    out.raw(b'OM\x01' + bytes(representation))
    out.raw32(fmt)
    out.raw32(flags)
    out.raw32(1234567890)
    machine = b'Intel x86/Windows NT'
    out.raw32(len(machine))
    out.raw(machine)
    fname = b'/old/golden.om'
    out.raw32(len(fname))
    out.raw(fname)
    out.raw32(n)
    out.raw32(labels['schema'] if fmt == 2 else 1)  # the saved object
    out.raw32(0)
    out.raw32(len(classes))
    if tables:
        for key in ('R', 'E', 'xoff', 'toff'):
            out.raw32(late[key])
    for schema, version, name in classes:
        h = {'kind': 2 if fmt <= 3 else 6, 'schema': schema.encode(), 'schema_version': version,
             'class': name.encode()}
        if h['kind'] == 6:
            h['sub'] = 0
        oracle.write_handle(out, h)

    class_of = ['OM_root_object'] + ['onode'] * 3 + ['oplain'] * 2 + ['OM_attribute']
    if fmt == 2:
        class_of.append('OM_schema')
    if fmt == 4:
        class_of += ['OM_save_audit_trail'] * len(AUDIT4) + ['OM_save_audit_trail_entry'] * (n - 7 - len(AUDIT4))
    subs = ([sub_id(SUB_WORDS['root'])] + [sub_id(w) for w in SUB_WORDS['node']] +
            [sub_id(SUB_WORDS['attribute'])])
    if tables:
        for k, (_, _, name) in enumerate(classes):
            out.raw32(class_of.count(name))
        for offset in late['offsets']:
            out.raw32(offset)
        out.raw32(len(subs))
        for s in subs:
            out.raw32(s)

    # References: the trailer holds 0 a class handle (onode), 1 an attribute handle (om_flags of
    # OM_object, "flags" before format 6), 2 (formats 4 and later) an object of the external file.
    def ext(x):
        return ['ext', x]

    offsets = []

    def begin(label):
        offsets.append(out.pos())
        out.current = label
        if fmt <= 3:
            if fmt == 2:
                out.pad(1)
            out.raw16(index[class_of[label]])

    def own_tag(words):
        if fmt == 2:  # unsigned words
            for w in words:
                out.raw16(w - 65536 if w >= 32768 else w)
        elif fmt == 3:
            out.raw32(sub_id(words))

    def generic(name, values, storable=True, words=None):
        for attribute, atype, transient in FLAT[name]:
            if fmt == 2 and storable:
                out.pad(4)
            if transient:
                continue
            if atype == 'owntag':
                own_tag(words)
                continue
            v = values[attribute]
            if atype == 'int':
                out.int(v)
            elif atype == 'short':
                out.short(v)
            elif atype == 'u8':
                out.u8(v)
            elif atype == 'double':
                out.double(struct.unpack('<Q', struct.pack('<d', v))[0])
            elif atype in ('pointer', 'tag'):
                out.ref(v)
            elif atype == 'string':
                out.string(v)
            elif atype == 'intarray':
                out.u8(1)
                out.int(len(v))
                if fmt <= 5:
                    out.pad(4)
                for x in v:
                    out.int(x)
            elif atype == 'qn':
                out.int(v[0])
                out.short(v[1])
                if fmt <= 4:
                    out.pad(2)
            elif atype == 'subobject':
                if v is None:
                    out.short(-1)
                else:
                    sub_class, sub_values = v
                    out.short(index[sub_class])
                    generic(sub_class, sub_values, storable=False)
            else:
                raise ValueError(atype)

    # Root (label 0).
    begin(0)
    if fmt == 2:
        out.pad(4)
        own_tag(SUB_WORDS['root'])
        out.ref(['label', labels['schema']])
        out.raw16(0)      # next object id = 0 x 65535 + 1000
        out.raw16(1000)
    elif fmt == 3:
        own_tag(SUB_WORDS['root'])
        out.ref(['label', 1])
        out.string('old root 3')
        out.raw32(1000)
    elif fmt == 4:
        out.ref(['label', 1])
        out.string('old root 4')
        out.ref(['label', audit_labels[0]])
        out.ref(['null'])
        out.raw32(1000)
        out.raw16(4)
        out.u8(0)
        out.u8(1)
    else:
        program, (user, t, version, machine, cookie, max_id) = AUDIT5
        entry = ('OM_save_audit_trail_entry', {'user': user, 'previous_save': None, 'save_time': t,
                                               'version': version, 'machine': machine,
                                               'magic_cookie': cookie, 'max_object_id': max_id})
        trail = ('OM_save_audit_trail', {'program_version': program, 'next': None, 'saves': entry})
        generic('OM_root_object', {'file_head': ['label', 1], 'name': f'old root {fmt}', 'save_audit': trail,
                                   'next_object_id': 1000, 'version': 6, 'read_only': 0, 'modified': 1},
                words=SUB_WORDS['root'])

    # Nodes: value 1000 i - 7; next: 1 -> 2 (forward), 2 -> 1 (backward), 3 -> 3 (itself); label
    # "node i"; list [i, -i, 70000 i]; mark: the tag of node (i mod 3) + 1; kind the class onode,
    # attr the attribute om_flags (node 3: the attribute object of the file), other: node 1 an object of the external file (formats 4 on,
    # else NULL), node 2 the first plain object, node 3 the second;
    # ratio i / 4 - 1; qn [i, -i].
    for i in (1, 2, 3):
        nxt = {1: 2, 2: 1, 3: 3}[i]
        begin(i)
        generic('onode', {'value': 1000 * i - 7, 'next': ['label', nxt], 'label': f'node {i}',
                          'list': [i, -i, 70000 * i], 'mark': ['label', i % 3 + 1],
                          'kind': ext(0), 'attr': ['label', labels['attribute']] if i == 3 else ext(1),
                          'other': {1: ext(2) if tables else ['null'],
                                    2: ['label', audit_labels[0]] if variant == 'audit_ref' else ['label', 4],
                                    3: ['label', 5]}[i],
                          'ratio': i / 4 - 1, 'qn': [i, -i]}, words=SUB_WORDS['node'][i - 1])
    # Plain objects: code -5 and 12345, owner the root.
    for j, label in enumerate(labels['plain']):
        begin(label)
        generic('oplain', {'code': [-5, 12345][j], 'owner': ['label', 0]})
    # An attribute object "weight_att": defining class onode, pointer classes {onode}, dims {3},
    # strides {4}, size 4, length 3, type 3 (int), properties 0. In the older layout (formats 2 to
    # 5, and 6 under flag 0x40) with a private string "legacy text" before next_attribute and a
    # reference (to the root) before pointer_classes, both dropped; format 2 has no padding in it.
    begin(labels['attribute'])
    old_layout = fmt <= 5 or bool(flags & 0x40)
    own_tag(SUB_WORDS['attribute'])
    out.string('weight_att')
    if old_layout:
        out.string('legacy text')
    out.ref(['null'])
    out.ref(ext(0))
    if old_layout:
        out.ref(['label', 0])
    for kind, values in (('ref', [ext(0)]), ('int', [3]), ('int', [4])):
        out.u8(1)
        out.int(len(values))
        if fmt <= 5:
            out.pad(4)
        for v in values:
            out.ref(v) if kind == 'ref' else out.int(v)
    for v in (4, 3, 3, 0):
        out.int(v)
    if fmt == 2:
        begin(labels['schema'])
        out.pad(4)
        own_tag(SUB_WORDS['schema'])
        out.ref(['null'])
        out.string('old2_schema')
        out.raw32(5)
        a, b, c = SCHEMA_ABC
        out.raw32(a)
        out.raw32(b)
        out.raw16(c)
    if fmt == 4:
        entry_labels = iter(audit_labels[len(AUDIT4):])
        chains = []
        for program, entries in AUDIT4:
            chains.append([next(entry_labels) for _ in entries])
        for t, (program, entries) in enumerate(AUDIT4):
            begin(audit_labels[t])
            out.string(program)
            # variant audit_unreached: the chain of trails ends after the first; variant
            # audit_external: the last trail's next is the object of the external file
            last = t + 1 >= len(AUDIT4) or variant == 'audit_unreached'
            if last and variant == 'audit_external':
                out.ref(ext(2))
            else:
                out.ref(['null'] if last else ['label', audit_labels[t + 1]])
            out.ref(['label', chains[t][0]])
        for t, (program, entries) in enumerate(AUDIT4):
            for e, (user, time, version, machine) in enumerate(entries):
                begin(chains[t][e])
                out.string(user)
                out.ref(['label', chains[t][e + 1]] if e + 1 < len(entries) else ['null'])
                out.raw32(time)
                out.raw16(version)
                out.raw16(machine)

    trailer = [
        {'kind': 2 if fmt <= 3 else 6, 'schema': b'OLDFMT', 'schema_version': 1, 'class': b'onode'},
        {'kind': 3, 'schema': b'OM', 'schema_version': 1, 'class': b'OM_object',
         'attribute': b'flags' if fmt <= 5 else b'om_flags'},
    ]
    if trailer[0]['kind'] == 6:
        trailer[0]['sub'] = 0
    xfiles = []
    if tables:
        trailer.append({'kind': 5, 'file': 0, 'sub': 4242, 'version': 1})
        xfiles = [{'form': '2', 'dm': b'OM', 'name': b'/old/other.om', 'user': b'', 'history': [(1000000000, 5)]}]
        if fmt == 4:  # the record forms of older writers: version '1', and the oldest without one
            xfiles = [{'form': '1', 'dm': b'OM', 'name': b'/old/other.om', 'user': b'u-old'},
                      {'form': 'oldest', 'dm': b'OM', 'name': b'/old/third.om'}]
    xoff = out.pos()
    if tables:
        for f in xfiles:
            if f['form'] == 'oldest':
                out.raw32(len(f['name']) + 2)
                out.raw(f['dm'])
                out.raw(f['name'])
                continue
            out.raw32(len(f['name']) + 3)
            out.u8(ord(f['form']))
            out.raw(f['dm'])
            out.raw(f['name'])
            out.raw32(len(f['user']))
            out.raw(f['user'])
            if f['form'] == '2':
                out.raw32(len(f['history']))
                for t, cookie in f['history']:
                    out.raw32(t)
                    out.raw32(cookie)
    else:
        out.raw32(len(trailer))
    toff = out.pos()
    for h in trailer:
        oracle.write_handle(out, h)
    found = {'R': len(trailer), 'E': len(xfiles), 'xoff': xoff, 'toff': toff, 'offsets': offsets}
    if tables and patched is None:
        return write(fmt, flags, representation, found, variant)
    return bytes(out.data), found


# The files by name: format, flags and representation bytes. Format 5 is compact and big-endian,
# format 6 carries flag 0x40 (its ordinary objects keep the current layout), 6cur does not.
GOLDEN = {
    '2': (2, 0x1, [1, 0, 0, 0]),
    '3': (3, 0x1, [0, 0, 0, 0]),
    '4': (4, 0x1, [1, 0, 0, 0]),
    '5': (5, 0x1 | 0x4, [0, 0, 0, 0]),
    '6': (6, 0x1 | 0x40 | 0x10, [1, 0, 0, 0]),
    '6cur': (6, 0x1 | 0x10, [1, 0, 0, 0]),  # format 6 without flag 0x40: the current layout
}


def damaged():
    """Damaged files, each with the error its reading must end in: a class index outside the
    table (format 3), an external reference number beyond the count that follows the objects
    (format 2), a save audit entry of format 4 whose previous save is itself; one that is read
    with a note: a format 4 node that refers to a save audit trail; and two that read: a format
    4 file whose first trail does not lead on to the second, which the root so does not reach,
    and one whose last trail leads on to an object of another file."""
    files = {}
    data, found = write(*GOLDEN['3'])
    b = bytearray(data)
    b[found['offsets'][1]:found['offsets'][1] + 2] = struct.pack('>h', 9)
    files['fmt3_class_index'] = bytes(b)
    data, found = write(*GOLDEN['2'])
    b = bytearray(data)
    b[found['xoff']:found['xoff'] + 4] = struct.pack('<i', 1)
    files['fmt2_external_index'] = bytes(b)
    data, found = write(*GOLDEN['4'])
    b = bytearray(data)
    entry = 7 + len(AUDIT4)  # the newest entry of the newest trail
    at = found['offsets'][entry] + 1 + 4 + len(AUDIT4[0][1][0][0]) + 1
    b[at:at + 4] = struct.pack('<i', entry)
    files['fmt4_audit_cycle'] = bytes(b)
    files['fmt4_audit_reference'] = write(*GOLDEN['4'], variant='audit_ref')[0]
    files['fmt4_audit_unreached'] = write(*GOLDEN['4'], variant='audit_unreached')[0]
    files['fmt4_audit_external'] = write(*GOLDEN['4'], variant='audit_external')[0]
    return files


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    for name, (fmt, flags, representation) in GOLDEN.items():
        with open(os.path.join(argv[1], f'om_golden_fmt{name}.om'), 'wb') as f:
            f.write(write(fmt, flags, representation)[0])
    for name, data in damaged().items():
        with open(os.path.join(argv[1], f'om_damaged_{name}.om'), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
