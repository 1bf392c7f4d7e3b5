// The fields an installer carries in its payload's header (product, version, publisher, id,
// scope, arch, shortcuts, the program to run), as pack's options give them, and the one check
// of their values against the tree they install.
#ifndef SETUPKIT_PRODUCT_FIELDS_H
#define SETUPKIT_PRODUCT_FIELDS_H

#include <string>
#include <vector>

namespace setupkit {

struct ProductFields {
  std::string product;
  std::string version;
  std::string publisher;
  std::string id;      // empty: the product's name
  std::string scope;   // empty: "user"
  std::string arch;    // empty: "x86"
  std::vector<std::string> shortcuts;  // "NAME=relative\path.exe"
  std::string run;     // empty: nothing is run
};

// Checks fields against files, the tree's file paths as stored ('/' between names), and fills
// in the defaults (id, scope, arch). Returns the first problem, naming pack's option, the value
// and the fix; empty when every field is sound.
std::string CheckProductFields(ProductFields* fields, const std::vector<std::string>& files);

}  // namespace setupkit

#endif
