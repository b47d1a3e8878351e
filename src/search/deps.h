// Temporary: the node searches build once the board, picker, table and
// evaluation headers are on this branch.
#pragma once
#if __has_include("board/make.h") && __has_include("board/picker.h") &&            \
                                                   __has_include("search/tt.h") && \
                                                                 __has_include("eval/evaluate.h")
#define VORNATH_SEARCH_DEPS 1
#else
#define VORNATH_SEARCH_DEPS 0
#endif
