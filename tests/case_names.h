#pragma once
// Names of parameterised cases in test lists. GoogleTest takes letters,
// digits and underscores only; a case without a name of its own is listed by
// the bytes of its parameter, pointers among them, so the list changes from
// run to run.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace zv::names {

// A description as a case name: every run of other characters becomes one
// underscore, none at either end; "empty" for a description without letters
// or digits.
inline std::string caseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "empty" : name;
}

// Cases that describe themselves in a `what` field.
struct ByWhat {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& i) const {
    return caseName(i.param.what);
  }
};

}  // namespace zv::names
