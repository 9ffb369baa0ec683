// The wedge template sets of the corner detector: angles of the two lines and radius of each.
#pragma once

struct TemplateRow {
    float angle1, angle2, radius;
};

// On the scaled image (radii 6 and 12).
constexpr TemplateRow kScaledTemplates[4] = {
    {0.0f, 1.5707964f, 6.0f},
    {0.7853982f, -0.7853982f, 6.0f},
    {0.0f, 1.5707964f, 12.0f},
    {0.7853982f, -0.7853982f, 12.0f},
};

// At full resolution (radii 8 and 16).
constexpr TemplateRow kFullResolutionTemplates[4] = {
    {0.0f, 1.5707964f, 8.0f},
    {0.7853982f, -0.7853982f, 8.0f},
    {0.0f, 1.5707964f, 16.0f},
    {0.7853982f, -0.7853982f, 16.0f},
};
