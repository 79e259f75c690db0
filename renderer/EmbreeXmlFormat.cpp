/*
 * Writes numbers, 3 x 4 matrices and material parameters as Embree XML scene text. Each string is
 * built in a stream set to the classic locale. Each Add function appends a child element named
 * after the value's type to a property tree and gives it a "name" attribute.
 */
#include "renderer/EmbreeXmlFormat.h"

#include <iomanip>
#include <locale>
#include <sstream>

namespace vl {

namespace {

// The classic locale keeps "." as the decimal point and adds no digit grouping, whatever the
// global locale is.
std::ostringstream ClassicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

}  // namespace

std::string FormatAffineSpace(const Float3& column1, const Float3& column2, const Float3& column3,
                              const Float3& translation) {
    std::ostringstream out = ClassicStream();
    out << std::fixed << std::setprecision(6);
    for (int row = 0; row < 3; ++row) {
        if (row > 0) out << ' ';
        // Row-major order: an identity basis with translation (5, 0, 0) writes "1.000000 0.000000
        // 0.000000 5.000000 0.000000 1.000000 …".
        out << column1[row] << ' ' << column2[row] << ' ' << column3[row] << ' ' << translation[row];
    }
    return out.str();
}

std::string FormatFloat3(const Float3& value) {
    std::ostringstream out = ClassicStream();
    out << std::fixed << std::setprecision(6) << value[0] << ' ' << value[1] << ' ' << value[2];
    return out.str();
}

std::string FormatFloat(float value) {
    std::ostringstream out = ClassicStream();
    // Not fixed: 9 significant digits are enough to read any float back exactly.
    out << std::setprecision(9) << value;
    return out.str();
}

void AddFloatParameter(boost::property_tree::ptree& parameters, const std::string& name, float value) {
    // add, unlike put, appends a new element even when one of the same name already exists.
    parameters.add("float", FormatFloat(value)).put("<xmlattr>.name", name);
}

void AddFloat3Parameter(boost::property_tree::ptree& parameters, const std::string& name, const Float3& value) {
    parameters.add("float3", FormatFloat3(value)).put("<xmlattr>.name", name);
}

void AddTextureParameter(boost::property_tree::ptree& parameters, const std::string& name,
                         const std::string& fileName) {
    parameters.add("texture", "\"" + fileName + "\"").put("<xmlattr>.name", name);
}

}  // namespace vl
