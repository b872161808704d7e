#pragma once
// The objects of the annotation drag scenario's page: texts "T<i>" of 10 pt,
// 10 × 10 polygons and rectangles, in a 60-wide grid of 13-pixel steps. The
// layout benchmarks build their crowded pages from it.

#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"

inline Annotation dragScenarioObject(int i) {
    Annotation a;
    a.id = "a" + std::to_string(i + 1);
    const double x = 13.0 * (i % 60), y = 13.0 * (i / 60);
    a.color = "#000000";
    switch (i % 5) {
        case 0:
            a.type = "text";
            a.text = "T" + std::to_string(i);
            a.size = 10;
            a.w = 40;
            a.x = x, a.y = y;
            break;
        case 1:
            a.type = "polygon";
            a.points = std::vector<std::vector<double>>{{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
            a.size = 1.0;
            a.fillColor = "#88aa44";
            break;
        default:
            a.type = "rect";
            a.x = x, a.y = y, a.w = 10, a.h = 10;
            a.fillColor = "#3366cc";
            a.size = 1.0;
            break;
    }
    return a;
}
