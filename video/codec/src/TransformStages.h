// The column stages of the fixed-point 8 × 8 DCTs, written once over a
// lane type: the plain twin runs them on one column of ints with 16-bit
// saturation, the vector twin on eight columns at once, so both take the
// same steps. O provides adds/subs (saturating 16-bit), mulhi (high half of
// the 16 × 16-bit product with a constant) and srai.
#pragma once

#include "video/codec/src/TransformTables.h"

namespace transformstages {

using namespace transformtables;

template <class O>
inline typename O::V Times8(typename O::V v) {
  v = O::adds(v, v);
  v = O::adds(v, v);
  return O::adds(v, v);
}

// x[0..7]: the column's samples, top first. Out: the column transform of
// row k scaled by 16 / cos(mπ/16) of its pair (the factor the row tables
// put back).
template <class O>
inline void ForwardColumns(typename O::V* x) {
  using V = typename O::V;
  const V a07 = Times8<O>(O::adds(x[0], x[7])), a16 = Times8<O>(O::adds(x[1], x[6]));
  const V a25 = Times8<O>(O::adds(x[2], x[5])), a34 = Times8<O>(O::adds(x[3], x[4]));
  const V d07 = Times8<O>(O::subs(x[0], x[7])), d34 = Times8<O>(O::subs(x[3], x[4]));
  // The middle odd terms meet cos(π/4) in units of 1/32768: one step more.
  const V d16 = O::adds(Times8<O>(O::subs(x[1], x[6])), Times8<O>(O::subs(x[1], x[6])));
  const V d25 = O::adds(Times8<O>(O::subs(x[2], x[5])), Times8<O>(O::subs(x[2], x[5])));

  const V e0 = O::adds(a07, a34), e3 = O::subs(a07, a34);
  const V e1 = O::adds(a16, a25), e2 = O::subs(a16, a25);
  x[0] = O::adds(e0, e1);
  x[4] = O::subs(e0, e1);
  x[2] = O::adds(e3, O::mulhi(e2, kTan2));
  x[6] = O::subs(O::mulhi(e3, kTan2), e2);

  const V up = O::mulhi(O::adds(d16, d25), kCos4Half);
  const V um = O::mulhi(O::subs(d16, d25), kCos4Half);
  const V p = O::adds(d07, up), q = O::subs(d07, up);
  const V r = O::adds(d34, um), s = O::subs(d34, um);
  x[1] = O::adds(p, O::mulhi(r, kTan1));
  x[7] = O::subs(O::mulhi(p, kTan1), r);
  const V t3s = O::adds(O::mulhi(s, kTan3MinusOne), s);
  const V t3q = O::adds(O::mulhi(q, kTan3MinusOne), q);
  x[3] = O::subs(q, t3s);
  x[5] = O::adds(t3q, s);
}

// y[0..7]: a column of the inverse row stage's output (row k carrying 32 ×
// cos(mπ/16) of its pair). Out: the column's samples.
template <class O>
inline void InverseColumns(typename O::V* y) {
  using V = typename O::V;
  const V a0 = O::adds(y[0], y[4]), a1 = O::subs(y[0], y[4]);
  const V a3 = O::adds(y[2], O::mulhi(y[6], kTan2));
  const V a2 = O::subs(O::mulhi(y[2], kTan2), y[6]);
  const V p = O::adds(y[1], O::mulhi(y[7], kTan1));
  const V r = O::subs(O::mulhi(y[1], kTan1), y[7]);
  const V q = O::adds(y[3], O::adds(O::mulhi(y[5], kTan3MinusOne), y[5]));
  const V s = O::subs(y[5], O::adds(O::mulhi(y[3], kTan3MinusOne), y[3]));
  const V d07 = O::adds(p, q), d34 = O::adds(r, s);
  const V pq = O::subs(p, q), rs = O::subs(r, s);
  const V sum = O::adds(pq, rs), difference = O::subs(pq, rs);
  const V d16 = O::adds(O::mulhi(sum, kCos4MinusOne), sum);
  const V d25 = O::adds(O::mulhi(difference, kCos4MinusOne), difference);
  const V s07 = O::adds(a0, a3), s34 = O::subs(a0, a3);
  const V s16 = O::adds(a1, a2), s25 = O::subs(a1, a2);
  y[0] = O::srai(O::adds(s07, d07), 6);
  y[7] = O::srai(O::subs(s07, d07), 6);
  y[1] = O::srai(O::adds(s16, d16), 6);
  y[6] = O::srai(O::subs(s16, d16), 6);
  y[2] = O::srai(O::adds(s25, d25), 6);
  y[5] = O::srai(O::subs(s25, d25), 6);
  y[3] = O::srai(O::adds(s34, d34), 6);
  y[4] = O::srai(O::subs(s34, d34), 6);
}

}  // namespace transformstages
