// ICC profiles made with Little CMS for the picture tests: Display P3 (the
// profile of most phones' photos), sRGB's own, and a CMYK profile whose conversion tells
// itself apart from the naive one.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_AUTHORING_COLOUR_PROFILES_H
#define LANTERNA_TESTS_AUTHORING_COLOUR_PROFILES_H

#include <cstdint>
#include <vector>

#include <lcms2.h>

namespace authoringtest {

// The profile as an ICC file's bytes; the profile is closed.
inline std::vector<uint8_t> ProfileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Display P3's primaries and white point, with sRGB's tone curve: the
// profile of most phones' photos.
inline std::vector<uint8_t> DisplayP3Profile()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Display P3");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    std::vector<uint8_t> bytes = ProfileBytes(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

// A CMYK profile that prints cyan ink as magenta and magenta ink as cyan
// (red = (1 - magenta)(1 - black), green = (1 - cyan)(1 - black)), so that
// a picture converted through it tells itself apart from the naive
// conversion.  Its table has two points an ink, exact at the pure inks.
inline std::vector<uint8_t> SwappedInksProfile()
{
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);  // the Lab encoding of a version 2 table
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_LabV2_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
            const double rgb[3] = {(1 - m) * (1 - k), (1 - c) * (1 - k), (1 - y) * (1 - k)};
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, out, 1);
            return TRUE;
        },
        toLab, 0);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);  // a lut16 table: the version 4 writer wants curves too
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    std::vector<uint8_t> bytes = ProfileBytes(profile);
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    return bytes;
}

// sRGB's own profile.
inline std::vector<uint8_t> SrgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    return ProfileBytes(profile);
}

}  // namespace authoringtest

#endif
