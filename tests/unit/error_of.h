// The message of the Error a call throws, for comparing failures as texts.
#pragma once

#include <string>

#include "common/error.h"

namespace cddl {

// The message of the Error `call` throws; "(no error)" when it returns.
template <class F>
std::string ErrorOf(F call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace cddl
