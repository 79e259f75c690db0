// VLHost::Document: the stand-in host's document for Ruby. Its methods build
// an in-memory host document (DocumentBuilder) and register it, so that
// Vellicor_SUInterface#do_import can open it by the handle register answers.
// Ids name the objects made (0 the model, 1 the default layer).
//
// Arguments are read without calling anything in Ruby that can raise, and a
// refused argument raises ArgumentError (TypeError for a wrong type) only once
// every C++ object of the call is gone.

#include "HostDocumentBinding.h"

#include "platform/hostdoc/DocumentBuilder.h"
#include "platform/hostdoc/DocumentRegistry.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vl::host::HostValue;
using vl::hostdoc::DocumentBuilder;

// Marks a refusal of an argument's type, so Guarded raises TypeError for it; any other
// std::exception from the body, such as Int's range error, becomes ArgumentError.
struct WrongType : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called by Ruby's garbage collector when a Document is collected; deletes the builder Allocate
// created, so each Ruby object owns exactly one builder.
void FreeBuilder(void* data) { delete static_cast<DocumentBuilder*>(data); }

// Reports only the builder object's own size to Ruby's memory accounting, not what it holds.
std::size_t BuilderSize(const void*) { return sizeof(DocumentBuilder); }

// Starts from a zeroed struct so unset callbacks, such as the mark function, stay null;
// RUBY_TYPED_FREE_IMMEDIATELY lets the collector call FreeBuilder during its sweep instead of
// deferring it.
rb_data_type_t MakeBuilderType() {
    rb_data_type_t type{};
    type.wrap_struct_name = "VLHost::Document";
    type.function.dfree = FreeBuilder;
    type.function.dsize = BuilderSize;
    type.flags = RUBY_TYPED_FREE_IMMEDIATELY;
    return type;
}

// Its address identifies the type: Allocate wraps with it and Builder checks against it, so both
// must use this one object.
const rb_data_type_t kBuilderType = MakeBuilderType();

// Runs for Document.new before initialize, giving every new object a fresh, empty builder.
VALUE Allocate(VALUE klass) { return TypedData_Wrap_Struct(klass, &kBuilderType, new DocumentBuilder()); }

// Reaches the builder owned by self after Ruby's typed-data check against kBuilderType.
DocumentBuilder& Builder(VALUE self) {
    return *static_cast<DocumentBuilder*>(rb_check_typeddata(self, &kBuilderType));
}

// Accepts a Float, or a Fixnum widened to double (3 gives 3.0); a Bignum, a Rational or a numeric
// String is refused as a wrong type.
double Number(VALUE v, const char* what) {
    if (RB_FLOAT_TYPE_P(v)) return RFLOAT_VALUE(v);
    if (FIXNUM_P(v)) return static_cast<double>(FIX2LONG(v));
    throw WrongType(std::string(what) + " is not a number");
}

// Only a Fixnum is taken, then narrowed to 32 bits: where long is 64 bits, 2147483647 passes,
// 2147483648 raises ArgumentError as out of range, and 1.5 raises TypeError.
int Int(VALUE v, const char* what) {
    if (!FIXNUM_P(v)) throw WrongType(std::string(what) + " is not an Integer");
    const long n = FIX2LONG(v);
    if (n < INT32_MIN || n > INT32_MAX) throw std::invalid_argument(std::string(what) + " is out of range");
    return static_cast<int>(n);
}

// Copies by the string's byte length, so embedded NUL bytes are kept and the encoding is not
// checked.
std::string Text(VALUE v, const char* what) {
    if (!RB_TYPE_P(v, T_STRING)) throw WrongType(std::string(what) + " is not a String");
    return std::string(RSTRING_PTR(v), static_cast<std::size_t>(RSTRING_LEN(v)));
}

// Ruby truthiness: only nil and false give false, so 0 and "" count as true.
bool Flag(VALUE v) { return RTEST(v); }

// nil stands for an omitted array and gives an empty vector; one bad element refuses the whole
// array under the array's name, e.g. [1, "x"] for points raises TypeError "points is not a
// number".
std::vector<double> Numbers(VALUE v, const char* what) {
    if (NIL_P(v)) return {};
    if (!RB_TYPE_P(v, T_ARRAY)) throw WrongType(std::string(what) + " is not an Array");
    std::vector<double> out(static_cast<std::size_t>(RARRAY_LEN(v)));
    for (long i = 0; i < RARRAY_LEN(v); ++i) out[static_cast<std::size_t>(i)] = Number(rb_ary_entry(v, i), what);
    return out;
}

// Unlike Numbers, nil is refused here, so add_face always needs a triangles Array.
std::vector<int> Ints(VALUE v, const char* what) {
    if (!RB_TYPE_P(v, T_ARRAY)) throw WrongType(std::string(what) + " is not an Array");
    std::vector<int> out(static_cast<std::size_t>(RARRAY_LEN(v)));
    for (long i = 0; i < RARRAY_LEN(v); ++i) out[static_cast<std::size_t>(i)] = Int(rb_ary_entry(v, i), what);
    return out;
}

// Integers stay integers, so the importer meets both kinds of number.
HostValue Value(VALUE v) {
    // A Fixnum passes through Int, so one beyond 32 bits raises ArgumentError, while a Bignum
    // falls through to the final TypeError.
    if (NIL_P(v)) return HostValue();
    if (v == Qtrue || v == Qfalse) return HostValue(v == Qtrue);
    if (FIXNUM_P(v)) return HostValue(static_cast<std::int32_t>(Int(v, "an attribute value")));
    if (RB_FLOAT_TYPE_P(v)) return HostValue(RFLOAT_VALUE(v));
    if (RB_TYPE_P(v, T_STRING)) return HostValue(Text(v, "an attribute value"));
    throw WrongType("an attribute value is nil, true, false, an Integer, a Float or a String");
}

// Runs body; a refused argument raises once body's objects are gone.
template <typename F>
VALUE Guarded(F&& body) {
    // The message is copied into this stack buffer, truncated to 511 bytes, because e.what()
    // belongs to the exception, which is destroyed when its catch block ends.
    char message[512] = {};
    VALUE errorClass = Qnil;
    VALUE result = Qnil;
    try {
        result = body();
    } catch (const WrongType& e) {
        errorClass = rb_eTypeError;
        std::snprintf(message, sizeof message, "%s", e.what());
    } catch (const std::exception& e) {
        errorClass = rb_eArgError;
        std::snprintf(message, sizeof message, "%s", e.what());
    }
    // rb_raise never returns; called here, outside every try and catch, it leaves behind only
    // plain stack values.
    if (!NIL_P(errorClass)) rb_raise(errorClass, "%s", message);
    return result;
}

// The lambda captures the method's arguments by reference; setters use a comma expression, (call,
// Qnil), so they return nil to Ruby.
#define VL_BUILD(expr) Guarded([&]() -> VALUE { return expr; })

VALUE FaceColours(VALUE self, VALUE front, VALUE back) {
    // Each wrapper reads its arguments inside the guarded body, so a refusal thrown there is
    // raised by Guarded; the quoted names are the words the error message shows.
    return VL_BUILD((Builder(self).SetFaceColours(Int(front, "front colour"), Int(back, "back colour")), Qnil));
}
VALUE AddLayer(VALUE self, VALUE name, VALUE visible) {
    // Answers the new layer's id as a Ruby Integer, the value later calls such as set_layer take.
    return VL_BUILD(INT2NUM(Builder(self).AddLayer(Text(name, "layer name"), Flag(visible))));
}
VALUE SetLayerVisible(VALUE self, VALUE layer, VALUE visible) {
    return VL_BUILD((Builder(self).SetLayerVisible(Int(layer, "layer"), Flag(visible)), Qnil));
}
VALUE AddMaterial(VALUE self, VALUE name) {
    return VL_BUILD(INT2NUM(Builder(self).AddMaterial(Text(name, "material name"))));
}
VALUE SetMaterialColour(VALUE self, VALUE material, VALUE packed) {
    return VL_BUILD((Builder(self).SetMaterialColour(Int(material, "material"), Int(packed, "colour")), Qnil));
}
VALUE SetMaterialOpacity(VALUE self, VALUE material, VALUE opacity) {
    return VL_BUILD((Builder(self).SetMaterialOpacity(Int(material, "material"), Number(opacity, "opacity")), Qnil));
}
VALUE SetMaterialTexture(VALUE self, VALUE material, VALUE file) {
    return VL_BUILD((Builder(self).SetMaterialTexture(Int(material, "material"), Text(file, "texture file")), Qnil));
}
VALUE AddDefinition(VALUE self, VALUE name) {
    return VL_BUILD(INT2NUM(Builder(self).AddDefinition(Text(name, "definition name"))));
}
VALUE SetBehaviour(VALUE self, VALUE definition, VALUE name, VALUE value) {
    return VL_BUILD(
        (Builder(self).SetBehaviour(Int(definition, "definition"), Text(name, "behaviour"), Value(value)), Qnil));
}
VALUE AddInstance(VALUE self, VALUE container, VALUE definition, VALUE transform) {
    // A nil transform reaches the builder as an empty vector.
    return VL_BUILD(INT2NUM(Builder(self).AddInstance(Int(container, "container"), Int(definition, "definition"),
                                                      Numbers(transform, "transform"))));
}
VALUE AddGroup(VALUE self, VALUE container, VALUE transform) {
    return VL_BUILD(INT2NUM(Builder(self).AddGroup(Int(container, "container"), Numbers(transform, "transform"))));
}
VALUE AddFace(VALUE self, VALUE container, VALUE points, VALUE triangles, VALUE normals, VALUE frontUVs,
              VALUE backUVs) {
    // points, normals and both texture-coordinate arrays may be nil and arrive empty; triangles
    // must be an Array of Integers.
    return VL_BUILD(INT2NUM(Builder(self).AddFace(Int(container, "container"), Numbers(points, "points"),
                                                  Ints(triangles, "triangles"), Numbers(normals, "normals"),
                                                  Numbers(frontUVs, "front texture coordinates"),
                                                  Numbers(backUVs, "back texture coordinates"))));
}
VALUE SetFaceMaterials(VALUE self, VALUE face, VALUE front, VALUE back) {
    return VL_BUILD((Builder(self).SetFaceMaterials(Int(face, "face"), Int(front, "front material"),
                                                    Int(back, "back material")),
                     Qnil));
}
VALUE SetMaterial(VALUE self, VALUE entity, VALUE material) {
    return VL_BUILD((Builder(self).SetMaterial(Int(entity, "entity"), Int(material, "material")), Qnil));
}
VALUE SetLayer(VALUE self, VALUE entity, VALUE layer) {
    return VL_BUILD((Builder(self).SetLayer(Int(entity, "entity"), Int(layer, "layer")), Qnil));
}
VALUE SetVisible(VALUE self, VALUE entity, VALUE visible) {
    return VL_BUILD((Builder(self).SetVisible(Int(entity, "entity"), Flag(visible)), Qnil));
}
VALUE SetAttribute(VALUE self, VALUE entity, VALUE dictionary, VALUE key, VALUE value) {
    return VL_BUILD((Builder(self).SetAttribute(Int(entity, "entity"), Text(dictionary, "dictionary name"),
                                                Text(key, "key"), Value(value)),
                     Qnil));
}
VALUE MakeFail(VALUE self, VALUE entity, VALUE what) {
    return VL_BUILD((Builder(self).MakeFail(Int(entity, "entity"), Text(what, "failure")), Qnil));
}
// The handle comes back through LL2NUM, so a value beyond the Fixnum range still arrives as a Ruby
// Integer.
VALUE Register(VALUE self) {
    return VL_BUILD(LL2NUM(vl::hostdoc::RegisterDocument(Builder(self).Document())));
}
// A handle that is not a Fixnum is passed as 0; the answer is true or false as UnregisterDocument
// returns.
VALUE Unregister(VALUE, VALUE handle) {
    return VL_BUILD(vl::hostdoc::UnregisterDocument(RB_INTEGER_TYPE_P(handle) && FIXNUM_P(handle) ? FIX2LONG(handle)
                                                                                                  : 0)
                        ? Qtrue
                        : Qfalse);
}

}  // namespace

// The arity given with each method is the C function's parameter count without self, so Ruby
// itself raises ArgumentError on a wrong number of arguments before any wrapper runs.
void DefineHostDocument(VALUE module) {
    VALUE klass = rb_define_class_under(module, "Document", rb_cObject);
    rb_define_alloc_func(klass, Allocate);
    rb_define_method(klass, "face_colours", RUBY_METHOD_FUNC(FaceColours), 2);
    rb_define_method(klass, "add_layer", RUBY_METHOD_FUNC(AddLayer), 2);
    rb_define_method(klass, "set_layer_visible", RUBY_METHOD_FUNC(SetLayerVisible), 2);
    rb_define_method(klass, "add_material", RUBY_METHOD_FUNC(AddMaterial), 1);
    rb_define_method(klass, "set_material_colour", RUBY_METHOD_FUNC(SetMaterialColour), 2);
    rb_define_method(klass, "set_material_opacity", RUBY_METHOD_FUNC(SetMaterialOpacity), 2);
    rb_define_method(klass, "set_material_texture", RUBY_METHOD_FUNC(SetMaterialTexture), 2);
    rb_define_method(klass, "add_definition", RUBY_METHOD_FUNC(AddDefinition), 1);
    rb_define_method(klass, "set_behaviour", RUBY_METHOD_FUNC(SetBehaviour), 3);
    rb_define_method(klass, "add_instance", RUBY_METHOD_FUNC(AddInstance), 3);
    rb_define_method(klass, "add_group", RUBY_METHOD_FUNC(AddGroup), 2);
    rb_define_method(klass, "add_face", RUBY_METHOD_FUNC(AddFace), 6);
    rb_define_method(klass, "set_face_materials", RUBY_METHOD_FUNC(SetFaceMaterials), 3);
    rb_define_method(klass, "set_material", RUBY_METHOD_FUNC(SetMaterial), 2);
    rb_define_method(klass, "set_layer", RUBY_METHOD_FUNC(SetLayer), 2);
    rb_define_method(klass, "set_visible", RUBY_METHOD_FUNC(SetVisible), 2);
    rb_define_method(klass, "set_attribute", RUBY_METHOD_FUNC(SetAttribute), 4);
    rb_define_method(klass, "make_fail", RUBY_METHOD_FUNC(MakeFail), 2);
    rb_define_method(klass, "register", RUBY_METHOD_FUNC(Register), 0);
    // Defined on the module, not on Document, so a handle can be released without its builder
    // object.
    rb_define_module_function(module, "unregister", RUBY_METHOD_FUNC(Unregister), 1);
}
