#include "ocrlocal/detail/onnx_shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillorn::detail {
namespace {

// Protocol buffer encoding, just enough to build small models.
std::string Varint(std::uint64_t value) {
    std::string out;
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
    return out;
}
std::string Field(std::uint64_t number, const std::string& payload) {
    return Varint((number << 3) | 2) + Varint(payload.size()) + payload;
}
std::string IntField(std::uint64_t number, std::uint64_t value) {
    return Varint(number << 3) + Varint(value);
}

std::string Dim(const std::string& param) {
    return Field(1, Field(2, param));  // TensorShapeProto.dim { dim_param }
}
std::string DimValue(std::int64_t value) {
    return Field(1, IntField(1, static_cast<std::uint64_t>(value)));
}
std::string Input(const std::string& name, const std::string& dims) {
    // ValueInfoProto { name, type { tensor_type { elem_type FLOAT, shape } } }
    return Field(11, Field(1, name) + Field(2, Field(1, IntField(1, 1) + Field(2, dims))));
}
std::string Model(const std::string& graphBody) {
    // ModelProto { ir_version 7, producer_name, graph }
    return IntField(1, 7) + Field(2, "test") + Field(7, graphBody);
}

TEST(WithInputShapeTest, WritesTheDimensionsOfTheFirstInputOnly) {
    const std::string node = Field(1, Field(1, "x") + Field(2, "y") + Field(4, "Relu"));
    const std::string second = Input("scale", DimValue(1));
    const std::string model =
        Model(node + Input("x", Dim("N") + DimValue(3) + Dim("H") + Dim("W")) + second);
    const std::array<std::int64_t, 4> dims = {1, 3, 48, 320};
    const std::string expected =
        Model(node + Input("x", DimValue(1) + DimValue(3) + DimValue(48) + DimValue(320)) + second);
    EXPECT_EQ(WithInputShape(model, dims), expected);
}

TEST(WithInputShapeTest, GivesTheInputAShapeWhenItHasNone) {
    const std::string bare = Field(11, Field(1, "x") + Field(2, Field(1, IntField(1, 1))));
    const std::array<std::int64_t, 2> dims = {2, 5};
    EXPECT_EQ(WithInputShape(Model(bare), dims), Model(Input("x", DimValue(2) + DimValue(5))));
}

TEST(WithInputShapeTest, RefusesWhatIsNoModel) {
    const std::array<std::int64_t, 1> dims = {1};
    const std::string model = Model(Input("x", Dim("N")));
    const std::vector<std::string> inputs = {
        "",
        "not a model at all",
        model.substr(0, model.size() - 3),                                // cut short
        IntField(1, 7),                                                   // no graph
        Model(Field(1, Field(1, "x"))),                                   // a graph without inputs
        std::string("\x3a\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 11),  // a huge length
    };
    for (const std::string& bytes : inputs) {
        EXPECT_EQ(WithInputShape(bytes, dims), "") << bytes.size();
    }
}

}  // namespace
}  // namespace quillorn::detail
