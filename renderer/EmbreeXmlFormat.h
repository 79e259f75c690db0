#pragma once
// The texts of the Embree XML scene export: matrices, vectors and material
// parameters, always with "." as the decimal point whatever the locale.

#include "renderer/SceneRecords.h"

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace vl {

// A 3 x 4 matrix given as its three axis columns and its translation, written row
// by row (column 1, 2, 3, translation), fixed with 6 decimals, single blanks.
std::string FormatAffineSpace(const Float3& column1, const Float3& column2, const Float3& column3,
                              const Float3& translation);
// Three numbers, fixed with 6 decimals, single blanks.
std::string FormatFloat3(const Float3& value);
// 9 significant digits.
std::string FormatFloat(float value);

// Parameter elements: the element is named after the value's type, the
// attribute "name" names the parameter.
void AddFloatParameter(boost::property_tree::ptree& parameters, const std::string& name, float value);
void AddFloat3Parameter(boost::property_tree::ptree& parameters, const std::string& name, const Float3& value);
// The file name between double quotes.
void AddTextureParameter(boost::property_tree::ptree& parameters, const std::string& name,
                         const std::string& fileName);

}  // namespace vl
