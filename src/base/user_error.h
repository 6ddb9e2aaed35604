// A failing file, number or network operation: carries the exact text the user is shown. The
// handler that started the sequence catches it, shows it in a message box and stops there.
#pragma once

#include <stdexcept>

namespace vostrell::base {

class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vostrell::base
