#pragma once
// Names parameterised cases by their own name field.
#include <gtest/gtest.h>

#include <string>

namespace zv::testing {

struct ByName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& i) const {
    return i.param.name;
  }
};

}  // namespace zv::testing
