#include "ocrlocal/detail/onnx_shape.h"

#include <optional>

namespace quillorn::detail {
namespace {

// Field numbers of onnx.proto3 on the path to the first input's shape.
constexpr std::uint64_t kModelGraph = 7;     // ModelProto.graph
constexpr std::uint64_t kGraphInput = 11;    // GraphProto.input (repeated ValueInfoProto)
constexpr std::uint64_t kValueInfoType = 2;  // ValueInfoProto.type
constexpr std::uint64_t kTypeTensor = 1;     // TypeProto.tensor_type
constexpr std::uint64_t kTensorShape = 2;    // TypeProto.Tensor.shape
constexpr std::uint64_t kShapeDim = 1;       // TensorShapeProto.dim
constexpr std::uint64_t kDimValue = 1;       // TensorShapeProto.Dimension.dim_value
constexpr std::uint64_t kWireVarint = 0;
constexpr std::uint64_t kWireFixed64 = 1;
constexpr std::uint64_t kWireLength = 2;
constexpr std::uint64_t kWireFixed32 = 5;

class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    std::size_t position() const { return m_pos; }

    std::optional<std::uint64_t> Varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64 && m_pos < m_bytes.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(m_bytes[m_pos++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }

    bool Skip(std::size_t count) {
        if (count > m_bytes.size() - m_pos) {
            return false;
        }
        m_pos += count;
        return true;
    }

    std::string_view Slice(std::size_t begin, std::size_t end) const {
        return m_bytes.substr(begin, end - begin);
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

void PutVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void PutLengthField(std::string& out, std::uint64_t field, std::string_view payload) {
    PutVarint(out, (field << 3) | kWireLength);
    PutVarint(out, payload.size());
    out.append(payload);
}

struct Field {
    std::uint64_t number = 0;
    std::uint64_t wireType = 0;
    std::string_view raw;      // the whole field, tag included
    std::string_view payload;  // the bytes of a length-delimited field
};

// Reads the next field; nullopt on malformed input.
std::optional<Field> NextField(Reader& reader, std::string_view message) {
    const std::size_t begin = reader.position();
    const auto tag = reader.Varint();
    if (!tag) {
        return std::nullopt;
    }
    Field field;
    field.number = *tag >> 3;
    field.wireType = *tag & 7;
    switch (field.wireType) {
        case kWireVarint:
            if (!reader.Varint()) {
                return std::nullopt;
            }
            break;
        case kWireFixed64:
            if (!reader.Skip(8)) {
                return std::nullopt;
            }
            break;
        case kWireFixed32:
            if (!reader.Skip(4)) {
                return std::nullopt;
            }
            break;
        case kWireLength: {
            const auto length = reader.Varint();
            const std::size_t start = reader.position();
            if (!length || !reader.Skip(*length)) {
                return std::nullopt;
            }
            field.payload = message.substr(start, *length);
            break;
        }
        default:
            return std::nullopt;
    }
    field.raw = reader.Slice(begin, reader.position());
    return field;
}

// Copies message with its first length-delimited field `number` replaced by rewrite(payload)
// (appended when absent and appendWhenAbsent). nullopt when the message or a rewrite is malformed.
template <typename Rewrite>
std::optional<std::string> RewriteFirst(std::string_view message, std::uint64_t number,
                                        bool appendWhenAbsent, Rewrite rewrite) {
    std::string out;
    out.reserve(message.size() + 16);
    Reader reader(message);
    bool done = false;
    while (!reader.AtEnd()) {
        const auto field = NextField(reader, message);
        if (!field) {
            return std::nullopt;
        }
        if (!done && field->number == number && field->wireType == kWireLength) {
            const std::optional<std::string> payload = rewrite(field->payload);
            if (!payload) {
                return std::nullopt;
            }
            PutLengthField(out, number, *payload);
            done = true;
        } else {
            out.append(field->raw);
        }
    }
    if (!done) {
        if (!appendWhenAbsent) {
            return std::nullopt;
        }
        const std::optional<std::string> payload = rewrite(std::string_view());
        if (!payload) {
            return std::nullopt;
        }
        PutLengthField(out, number, *payload);
    }
    return out;
}

}  // namespace

std::string WithInputShape(std::string_view model, std::span<const std::int64_t> dims) {
    std::string shape;
    for (const std::int64_t dim : dims) {
        std::string dimension;
        PutVarint(dimension, (kDimValue << 3) | kWireVarint);
        PutVarint(dimension, static_cast<std::uint64_t>(dim));
        PutLengthField(shape, kShapeDim, dimension);
    }
    const auto replaceShape = [&shape](std::string_view) -> std::optional<std::string> {
        return shape;
    };
    const auto tensor = [&](std::string_view payload) {
        return RewriteFirst(payload, kTensorShape, true, replaceShape);
    };
    const auto type = [&](std::string_view payload) {
        return RewriteFirst(payload, kTypeTensor, false, tensor);
    };
    const auto input = [&](std::string_view payload) {
        return RewriteFirst(payload, kValueInfoType, false, type);
    };
    const auto graph = [&](std::string_view payload) {
        return RewriteFirst(payload, kGraphInput, false, input);
    };
    std::optional<std::string> result = RewriteFirst(model, kModelGraph, false, graph);
    return result ? std::move(*result) : std::string();
}

}  // namespace quillorn::detail
