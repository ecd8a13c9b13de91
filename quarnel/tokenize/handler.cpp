/*
 * Raises the fatal error for calling an empty Handler.
 */
#include "quarnel/tokenize/handler.hpp"

#include "quarnel/format/fatal.hpp"

namespace quarnel::tokenize::detail {

// Must not return: the caller dereferences node_ next.
void emptyHandlerCalled() { format::Panic("tokenize.Handler: an empty Handler was called"); }

}  // namespace quarnel::tokenize::detail
