// FEN text, the position command, validation and the new-game reset.
#pragma once

#include "base/settings.h"
#include "board/position.h"

namespace vornath {

// Chess960 mode is the UCI_Chess960 option itself.
inline u8& Chess960 = UCI_Chess960;
// Files of the Chess960 king and castling rooks; 255 = not set.
extern u8 KingFile;
extern u8 LongRookFile;
extern u8 ShortRookFile;
// Set by the new-game reset, cleared when a search starts; while set the
// position command clears the positional gains.
extern bool FreshGame;
extern bool PositionValid;
// Full-move number of the root: the FEN's own, advanced by each black move
// the position command plays after it.
extern int RootMoveNumber;

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The position command; `text` is everything after "position ".
void position_command(Position& pos, const char* text);
// Sets the position from six FEN fields (missing ones read as "-" and 0) and
// validates it; returns the text just past the sixth. A syntax error is
// reported as info strings, leaves an empty board, clears PositionValid and
// returns nullptr.
const char* parse_fen(Position& pos, const char* text);
// Fills `board` from the first FEN field; false (after the report) on a syntax error.
bool parse_board(u8* board, const char* field);
// Plays a blank-separated move list; false (after the report) at an unknown move.
bool apply_moves(Position& pos, const char* text);
// Derived fields and legality checks; sets or clears PositionValid.
void validate(Position& pos);
// Rebuilds CastleMask for standard chess or Chess960.
void setup_castling();
// The board's part of a new game: the start position, history and gains
// cleared. The shell's new_game adds the hash tables and the driver's state.
void reset_game(Position& pos);
// "info string errore posizionale: %s".
void position_error(const char* text);

}  // namespace vornath
