#pragma once
// Whether a field's printed rows lie where its template puts them, judged from where the nominal
// reader's points snapped. A template drawn with the wrong row pitch (its corners a row or more off
// over the field) puts some of its rows between the printed ones: each point snaps to whatever
// print is nearest, a ring or a part of a neighbouring digit, so the marks are read at the wrong
// rows, and the snapped offsets rise and fall along the field instead of following a line. On a
// right template they follow a line: the same for every row, or growing evenly where the corners
// were clicked a little off; a digit's glyph moves single points, not whole rows.
#include <cstdint>
#include <vector>

namespace ostrel::omr {

struct SnapOffset {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    double along = 0;  // from the template's point to the snapped one along the rows, in row pitches
};

// The largest row_offset_spread of a template whose rows agree with the print. Right templates
// (corners up to 0.4 of a bubble off, askew, stretched, 150 to 600 dpi, copied, light or ticked
// marks, write-in boxes) stay below 0.05; one a row or more short or long over the field reaches
// 0.08 and more.
inline constexpr double most_row_offset_spread = 0.065;
inline constexpr std::uint32_t least_rows_for_spread = 4;

// The least-squares plane along = a + b * row + c * column through the offsets (without c when
// they share one column); each row's mean residual from it; the root mean square of those over the
// rows. 0 when the offsets cover fewer than 4 rows.
double row_offset_spread(const std::vector<SnapOffset>& offsets);

// True when the spread is below most_row_offset_spread.
bool rows_agree_with_print(const std::vector<SnapOffset>& offsets);

// A template a whole row off snaps cleanly, row for row, onto the neighbouring printed rows; but
// at one end it reaches past the printed field, where its points find no printed ring. What a
// row's unmarked bubbles found: print (a printed ring around one of them, ring_around), paper (or
// other print, around none), or nothing to tell (every bubble of the row marked).
enum class RowPrint { Marked, Paper, Print };

// True when the first or the last row found paper while every row between them that tells
// anything found print (and at least one does). A sheet printed in an ink the scan does not show
// finds paper everywhere and is not judged.
bool end_row_off_print(const std::vector<RowPrint>& rows);

}  // namespace ostrel::omr
