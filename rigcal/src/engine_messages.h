// Texts the calibration engine prints. Clients and tests match them byte for byte, typos
// included, so they live here once.
#pragma once

namespace rigcal::msg {

// Levenberg-Marquardt driver and its linear-algebra helpers (standard error).
inline constexpr const char kTooFewMeasurements[] =
    "LEVMAR_DIF(): cannot solve a problem with fewer measurements [%d] than unknowns [%d]\n";
// Takes no format arguments, unlike the neighbouring texts with %d fields.
inline constexpr const char kSolverNoMemory[] = "LEVMAR_DIF(): memory allocation request failed\n";
// No format fields.
inline constexpr const char kSolveNoMemory[] = "memory allocation in AX_EQ_B_BK() failed!\n";
// One %d field, the number of the argument reported as illegal.
inline constexpr const char kSytrfIllegal[] =
    "LAPACK error: illegal value for argument %d of dsytrf_ in AX_EQ_B_BK()\n";
// Two %d fields, the row and column given for D.
inline constexpr const char kSytrfSingular[] =
    "LAPACK error: singular block diagonal matrix D fordsytrf_ in AX_EQ_B_BK() [D(%d, %d) is "
    "zero]\n";
// One %d field, the illegal argument number.
inline constexpr const char kSytrsIllegal[] =
    "LAPACK error: illegal value for argument %d of dsytrs_ in AX_EQ_B_BK()\n";
inline constexpr const char kPinvNoMemory[] =
    "memory allocation in my_LEVMAR_PSEUDOINVERSE() failed!\n";
// One %d field, the illegal argument number.
inline constexpr const char kGesvdIllegal[] =
    "LAPACK error: illegal value for argument %d of dgesvd_/ dgesdd_ in "
    "my_LEVMAR_PSEUDOINVERSE()\n";
// One %d field, the info value.
inline constexpr const char kGesvdNoConvergence[] =
    "LAPACK error: dgesdd (dbdsdc)/dgesvd (dbdsqr) failed to converge in "
    "my_LEVMAR_PSEUDOINVERSE() [info=%d]\n";

// Rotation conversions.
inline constexpr const char kToolboxSource[] = "my_tools.cpp";
// These rotation-conversion texts carry no line end, except kJacobianUndefined.
inline constexpr const char kInNotMatrix[] = "IN argument is not a valid matrix";
inline constexpr const char kOutNotMatrix[] = "The first OUT argument is not a valid matrix";
inline constexpr const char kBadDepth[] = "The matrices must have 32f or 64f data type";
inline constexpr const char kDepthMismatch[] = "All the matrices must have the same data type";
inline constexpr const char kJacobianNotMatrix[] = "Jacobian is not a valid matrix";
inline constexpr const char kJacobianType[] = "Jacobian must have 32fC1 or 64fC1 datatype";
inline constexpr const char kJacobianSize[] = "Jacobian must be 3x9 or 9x3";
inline constexpr const char kInShape[] = "IN matrix must be 1x3, 3x1 or 3x3";
inline constexpr const char kOutMatrixShape[] =
    "OUT matrix must be 3x3, single-channel floating point matrix";
inline constexpr const char kOutVectorShape[] = "OUT matrix must be 1x3 or 3x1";
inline constexpr const char kJacobianUndefined[] = "Jacobian domdR undefined!!\n";

// Single-camera calibration (standard output).
inline constexpr const char kWrongExtrinsicInit[] =
    "Wrong initialization for Extrinsic. Determint of 3D coordinates is 0\n";

// Parameter file (standard output).
inline constexpr const char kInvalidFileName[] = "invalid file name!\n";

}  // namespace rigcal::msg

namespace rigcal::msg {

// Version banner.
inline constexpr const char kVersion[] = "Lumetra_Tessaline_1.0.120215111.1080";
// Printed by LMTC_GetVersion on one line with kNotice after a space; that line's character count
// is the function's result.
inline constexpr const char kBuildDate[] = "04/17/2019";
inline constexpr const char kNotice[] = "Copyright (C) Lumetra. All rights reserved.";

// Section labels of a printed stereo parameter array.
inline constexpr const char kLeftIntrinsicLabel[] = "#CamL intrinsic:";
// LMTC_PrintTriParamsFromArray prints each label on its own line before its group;
// kLeftIntrinsicLabel heads values 0 to 4, this one values 10 to 14, and neither distortion group
// has a label.
inline constexpr const char kRightIntrinsicLabel[] = "#CamR intrinsic:";
// Heads values 20 to 22.
inline constexpr const char kRotationRadLabel[] = "#Relative Rotation(rx ry rz rad):";
// Heads values 23 to 25.
inline constexpr const char kRotationDegLabel[] = "#Relative Rotation(rx ry rz deg):";
// Heads values 26 to 28.
inline constexpr const char kTranslationLabel[] = "#Relative Translation(tx ty tz):";
// Heads values 29 and 30 only; value 31 is not printed.
inline constexpr const char kErrorsLabel[] = "#Errors(avgReProj, dif for xl/xr):";

}  // namespace rigcal::msg
