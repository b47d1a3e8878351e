// The precomputed tables: the slab and its carving, geometry, hash keys and
// the magic slider tables.
#include "board/tables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vornath {

// Carves one memory block into the large tables and fills the board's lookup data. carve_slab
// hands out six tables through take_from_slab, which advances a shared cursor, then calls
// ClearHistory, ClearGains and init_tables, which write through the new pointers. init_tables runs
// its builders in dependency order: the leaper pass supplies KingAttacks to the line tables and
// BishopEmpty to the bishop magics. A failed carve ends the process. PST and MaterialTable are
// only reserved and zeroed here.
extern const u64 BishopMultiplier[64];
extern const u64 RookMultiplier[64];

Bitboard SetMask[64];
Bitboard ClearMask[64];
Bitboard KingAttacks[64];
Bitboard KnightAttacks[64];
Bitboard WhitePawnAttacks[64];
Bitboard BlackPawnAttacks[64];
Bitboard BishopEmpty[64];
Bitboard RookEmpty[64];
Bitboard NotBishopEmpty[64];
Bitboard NotRookEmpty[64];
u8 Direction[64][64];
Bitboard Interpose[64][64];
Bitboard KingEvasion[64][64];
Bitboard AdjacentFiles[8];
Bitboard PassedMaskWhite[64];
Bitboard PassedMaskBlack[64];
u8 CastleMask[64];

// Index part * 256 + phase weight of each piece code.
const i32 MaterialDelta[16] = {
    0, 0x144000, 0x24001, 0, 0x2401, 0x4801,  0x403, 0x106,
    0, 0xb64000, 0x6c001, 0, 0x9001, 0x12001, 0xc03, 0x206,
};

u64 ZobristEp[8];
u64 ZobristCastle[16];
u64 ZobristPiece[16][64];
u64 EvalRandom[MaxThreads];

Magic BishopMagic[64];
Magic RookMagic[64];

Bitboard* RookAttackTable = nullptr;
Bitboard* BishopAttackTable = nullptr;
i16* PositionalGain = nullptr;
i16* History = nullptr;
i32* PST = nullptr;
u32* MaterialTable = nullptr;

namespace {

// Sum of the slices init_magic consumes: 4 corners of 4096 entries, 24 other edge squares of 2048
// and 36 inner squares of 1024 make 102400.
constexpr std::size_t RookTableBytes = 102400 * sizeof(Bitboard);
constexpr std::size_t BishopTableBytes = 5248 * sizeof(Bitboard);
constexpr std::size_t GainEntries = std::size_t(MaxThreads) * 16 * 4096;
constexpr std::size_t HistoryEntries = std::size_t(MaxThreads) * 16 * 64;
constexpr std::size_t PstBytes = 16 * 64 * sizeof(i32);
// Per side 0-8 pawns, 0-2 knights, 0-2 rooks, 0-1 queens and 0-1 bishops of each square colour: 81
// * 9 * 9 * 4 * 16 = 419904. MaterialDelta's index parts are the place values of this numbering;
// larger counts fall outside it.
constexpr std::size_t MaterialEntries = 419904;

void* SlabBlock = nullptr;  // owned by the memory code
std::size_t SlabSize = 0;
std::uintptr_t SlabCursor = 0;

// File and rank are tested apart because a square number hides wrapping: h4 is 31, and 31 + 1 is
// a5.
bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
int sign(int x) { return (x > 0) - (x < 0); }

// Squares reached from sq by the four (df, dr) steps, each ray ending at the
// first occupied square or the edge.
Bitboard ray_attacks(int sq, Bitboard occ, const int (&steps)[4][2]) {
  Bitboard result = 0;
  for (const auto& step : steps) {
    int f = file_of(sq) + step[0], r = rank_of(sq) + step[1];
    for (; on_board(f, r); f += step[0], r += step[1]) {
      result |= square_bb(f + 8 * r);
      if (occ & square_bb(f + 8 * r)) break;
    }
  }
  return result;
}

constexpr int BishopSteps[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr int RookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

void init_leaper_tables() {
  static const int knight[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                   {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (int sq = 0; sq < 64; sq++) {
    SetMask[sq] = square_bb(sq);
    ClearMask[sq] = ~square_bb(sq);
    int f = file_of(sq), r = rank_of(sq);
    Bitboard king = 0, knights = 0;
    for (int df = -1; df <= 1; df++)
      for (int dr = -1; dr <= 1; dr++)
        if ((df || dr) && on_board(f + df, r + dr)) king |= square_bb(f + df + 8 * (r + dr));
    for (const auto& k : knight)
      if (on_board(f + k[0], r + k[1])) knights |= square_bb(f + k[0] + 8 * (r + k[1]));
    KingAttacks[sq] = king;
    KnightAttacks[sq] = knights;
    Bitboard white = 0, black = 0;
    // The rank test also keeps the shift below 64; a wider one is undefined.
    if (r < 7) {
      if (f > 0) white |= square_bb(sq + 7);
      if (f < 7) white |= square_bb(sq + 9);
    }
    if (r > 0) {
      if (f > 0) black |= square_bb(sq - 9);
      if (f < 7) black |= square_bb(sq - 7);
    }
    WhitePawnAttacks[sq] = white;
    BlackPawnAttacks[sq] = black;
    BishopEmpty[sq] = ray_attacks(sq, 0, BishopSteps);
    RookEmpty[sq] = ray_attacks(sq, 0, RookSteps);
    NotBishopEmpty[sq] = ~BishopEmpty[sq];
    NotRookEmpty[sq] = ~RookEmpty[sq];
  }
}

void init_line_tables() {
  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) {
      int df = file_of(b) - file_of(a), dr = rank_of(b) - rank_of(a);
      u8 dir = DirNone;
      if (a != b) {
        if (dr == 0)
          dir = 2;
        else if (df == 0)
          dir = 3;
        else if (df == dr)
          dir = 1;
        else if (df == -dr)
          dir = 0;
      }
      Direction[a][b] = dir;
    }
  }
  for (int k = 0; k < 64; k++) {
    for (int c = 0; c < 64; c++) {
      // The checker's square is included, so a capture answers the check too. King e1 and checker
      // e4 give e4, e3 and e2; a knight check leaves only the knight's square.
      Bitboard between = square_bb(c);
      Bitboard evasion = KingAttacks[k];
      if (Direction[k][c] != DirNone) {
        int df = sign(file_of(k) - file_of(c)), dr = sign(rank_of(k) - rank_of(c));
        for (int s = c + df + 8 * dr; s != k; s += df + 8 * dr) between |= square_bb(s);
        // the king may not step along the checking line, either way
        int f = file_of(k), r = rank_of(k);
        // Attack sets stop at the king, so the square behind him looks free although a slider
        // reaches it once he moves.
        if (on_board(f + df, r + dr)) evasion &= ~square_bb(f + df + 8 * (r + dr));
        if (on_board(f - df, r - dr)) evasion &= ~square_bb(f - df + 8 * (r - dr));
        // An adjacent checker stands on the line just cleared, so its square is restored as a
        // capture; whether it is defended is not tested here.
        if (KingAttacks[k] & square_bb(c)) evasion |= square_bb(c);
      }
      Interpose[k][c] = between;
      KingEvasion[k][c] = evasion;
    }
  }
  for (int f = 0; f < 8; f++) {
    AdjacentFiles[f] = (f > 0 ? FileA << (f - 1) : 0) | (f < 7 ? FileA << (f + 1) : 0);
  }
  for (int sq = 0; sq < 64; sq++) {
    int f = file_of(sq), r = rank_of(sq);
    Bitboard files = (FileA << f) | AdjacentFiles[f];
    // The guards avoid an undefined shift by 64. On e4, r is 3: above covers ranks 5 to 8, below
    // ranks 1 to 3.
    Bitboard above = r < 7 ? ~0ULL << (8 * (r + 1)) : 0;
    Bitboard below = r > 0 ? ~0ULL >> (8 * (8 - r)) : 0;
    PassedMaskWhite[sq] = files & above;
    PassedMaskBlack[sq] = files & below;
  }
}

// The fixed linear congruential generator behind every hash key.
struct KeyGenerator {
  u64 state = 1;
  u64 step() {
    state = state * 0x79a51220a173d66dULL + 0x499602d3ULL;
    return (state >> 32) & 0xffff;
  }
  u64 key() {
    // Separate statements fix the order of the four draws; within one expression the compiler
    // could reorder them and change the keys.
    u64 k = step() << 48;
    k |= step() << 32;
    k |= step() << 16;
    return k | step();
  }
};

// The order of draws is part of the result: adding or moving one changes the keys drawn after it.
void init_keys() {
  KeyGenerator gen;
  gen.key();  // the first key is drawn and discarded
  ZobristCastle[0] = 0;
  for (int c : {1, 2, 4, 8}) ZobristCastle[c] = gen.key();
  // Combined rights take the XOR of their single keys, so 5 is key 1 ^ key 4, and losing one right
  // changes the hash by that right's key alone.
  for (int c = 3; c < 16; c++) {
    if (!more_than_one(Bitboard(c))) continue;
    u64 k = 0;
    for (int bit = 1; bit < 16; bit <<= 1)
      if (c & bit) k ^= ZobristCastle[bit];
    ZobristCastle[c] = k;
  }
  for (auto& row : ZobristPiece)
    for (u64& k : row) k = gen.key();
  for (u64& k : ZobristEp) k = gen.key();
  u64 x = gen.key();
  for (u64& r : EvalRandom) {
    x = x * 0xb18ec564ff729005ULL + 0x86ee25701b5e244fULL;
    r = x;
  }
}

// A blocker on a ray's last square changes nothing, so it is left out. The limit applies per ray:
// a rook on a1 still needs b1-g1 and a2-a7, 12 bits.
Bitboard rook_mask(int sq) {
  Bitboard m = 0;
  int f = file_of(sq), r = rank_of(sq);
  for (int x = f + 1; x < 7; x++) m |= square_bb(x + 8 * r);
  for (int x = f - 1; x > 0; x--) m |= square_bb(x + 8 * r);
  for (int y = r + 1; y < 7; y++) m |= square_bb(f + 8 * y);
  for (int y = r - 1; y > 0; y--) m |= square_bb(f + 8 * y);
  return m;
}

void init_magic(Magic* magics, Bitboard* table, const u64* multipliers, bool rook) {
  Bitboard* slice = table;
  for (int sq = 0; sq < 64; sq++) {
    Magic& m = magics[sq];
    m.mask = rook ? rook_mask(sq) : BishopEmpty[sq] & 0x007e7e7e7e7e7e00ULL;
    m.multiplier = multipliers[sq];
    int bits = popcount_swar(m.mask);
    m.shift = 64 - bits;
    m.attacks = slice;
    for (int i = 0; i < (1 << bits); i++) {
      // Spreads the bits of i over the mask squares, lowest first: i = 5, binary 101, occupies the
      // first and third.
      Bitboard occ = 0, rest = m.mask;
      for (int j = 0; rest; j++) {
        Bitboard low = rest & (0 - rest);
        rest ^= low;
        if (i >> j & 1) occ |= low;
      }
      // Blocker sets may share a slot only if their attacks agree; the multipliers must ensure
      // this, since a later write silently replaces an earlier one. With 12 mask bits the shift is
      // 52 and the index stays below 4096.
      slice[(occ * m.multiplier) >> m.shift] =
          rook ? ray_attacks(sq, occ, RookSteps) : ray_attacks(sq, occ, BishopSteps);
    }
    slice += std::size_t(1) << bits;
  }
}

[[noreturn]] void slab_exhausted() {
  // Everything later reads these tables unchecked: stop rather than run without them.
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace

void* take_from_slab(std::size_t size) {
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(SlabBlock);
  std::uintptr_t result = SlabCursor;
  if (size >= 4096 && result % 4096) result = (result + 4095) & ~std::uintptr_t(4095);
  size = (size + 63) & ~std::size_t(63);
  // Alignment padding counts against the block, as the distance runs from its start. A failure
  // moves the cursor past that padding only, so a smaller request may still fit.
  if (!SlabBlock || result + size - start > SlabSize) {
    SlabCursor = result;
    std::printf("FromSlab %d failed\n", int(size));
    std::fflush(stdout);
    return nullptr;
  }
  SlabCursor = result + size;
  return reinterpret_cast<void*>(result);
}

// Frees nothing, and take_from_slab returns null afterwards. The magic records are refilled only
// by init_tables, so slider lookups must wait for the next carve_slab.
void drop_slab() {
  SlabBlock = nullptr;
  SlabSize = 0;
  SlabCursor = 0;
  RookAttackTable = BishopAttackTable = nullptr;
  PositionalGain = History = nullptr;
  PST = nullptr;
  MaterialTable = nullptr;
}

void carve_slab(void* block, std::size_t size) {
  // Dropping first leaves a null block with size 0, so the first request below fails and the
  // process exits.
  drop_slab();
  SlabBlock = block;
  if (SlabBlock) {
    std::memset(SlabBlock, 0, size);  // tables whose builder has not run read as zero
    SlabSize = size;
    SlabCursor = (reinterpret_cast<std::uintptr_t>(SlabBlock) + 64) & ~std::uintptr_t(63);
  }
  RookAttackTable = static_cast<Bitboard*>(take_from_slab(RookTableBytes));
  if (!RookAttackTable) slab_exhausted();
  BishopAttackTable = static_cast<Bitboard*>(take_from_slab(BishopTableBytes));
  if (!BishopAttackTable) slab_exhausted();
  PositionalGain = static_cast<i16*>(take_from_slab(GainEntries * sizeof(i16)));
  if (!PositionalGain) slab_exhausted();
  History = static_cast<i16*>(take_from_slab(HistoryEntries * sizeof(i16)));
  if (!History) slab_exhausted();
  PST = static_cast<i32*>(take_from_slab(PstBytes));
  if (!PST) slab_exhausted();
  MaterialTable = static_cast<u32*>(take_from_slab(MaterialEntries * sizeof(u32)));
  if (!MaterialTable) slab_exhausted();

  ClearHistory();
  ClearGains();
  init_tables();
}

void init_tables() {
  init_leaper_tables();
  init_line_tables();
  init_keys();
  init_magic(RookMagic, RookAttackTable, RookMultiplier, true);
  init_magic(BishopMagic, BishopAttackTable, BishopMultiplier, false);
}

// Resets the slices of all MaxThreads threads, used or not; History must already be carved.
void ClearHistory() {
  for (std::size_t i = 0; i < HistoryEntries; i++) History[i] = 2048;
}

void ClearGains() {
  for (std::size_t i = 0; i < GainEntries; i++) PositionalGain[i] = 0;
}

}  // namespace vornath
