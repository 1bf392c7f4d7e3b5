// The fields an installer carries in its payload's header (product, version, publisher, id,
// scope, arch, shortcuts, the program to run), as pack's options give them, and the one check
// of their values against the tree they install.
#ifndef SETUPKIT_PRODUCT_FIELDS_H
#define SETUPKIT_PRODUCT_FIELDS_H

#include <string>
#include <vector>

#include "tools/payload/payload_tree.h"
#include "tools/payload/payload_writer.h"

namespace setupkit {

// Checks the fields given (an empty one is not given) against the tree's entries. With a
// product, the defaults are filled in: the id is the product's name, the scope user, the arch
// x86. Returns the first problem, naming pack's option, the value and the fix; empty when every
// field is sound.
std::string CheckProductFields(PayloadFields* fields, const std::vector<TreeEntry>& entries);

// Why the fields cannot be written at all (their sizes), or empty: the writer's own check.
std::string FieldsProblem(const PayloadFields& fields);

}  // namespace setupkit

#endif
