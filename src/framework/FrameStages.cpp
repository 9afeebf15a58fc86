/*
 * The constant table that gives each stage id its label and timing slot; an id added to the enum
 * without a row here leaves a zeroed last entry with a null name.
 */
#include "framework/FrameStages.h"

namespace frame_stages {

const Info kList[kCount] = {
    {kStabilisation, "stabilisation", pass_timing::kStab},
    {kPerson, "person", pass_timing::kPerson},
    {kMask, "mask", pass_timing::kFields},
    {kMotion, "motion", pass_timing::kFields},
    {kPhysics, "physics", pass_timing::kFields},
    {kHistory, "history", pass_timing::kHist},
    {kPrePass, "pre-pass", pass_timing::kPre},
    {kState, "state", pass_timing::kState},
    {kMain, "main", pass_timing::kMain},
    {kOutput, "output", pass_timing::kBlit},
    {kDebris, "debris", pass_timing::kDebris},
};

}  // namespace frame_stages
