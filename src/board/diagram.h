// The position as a person reads it: FEN text, and the "d" console command's
// diagram with side to move, castling rights, en-passant square, FEN and key.
#pragma once

#include "board/position.h"

namespace vornath {

constexpr int FenTextSize = 128;

// FEN of the current position; Chess960 rights are written as their rooks'
// file letters. The move number is not kept, so it is always 1.
void write_fen(const Position& pos, char* out);
// Prints the diagram and the lines below it (plain output, no search running).
void diagram_command(const Position& pos);

}  // namespace vornath
