#!/usr/bin/python3
"""Rewrites PaddleOCR's PP-OCRv4 mobile ONNX models so that OpenCV 4.6's ONNX importer reads them.

    convert-ppocr-models.py DET_IN REC_IN DET_OUT REC_OUT

Detector: every Clip whose bounds are inputs (opset 11) becomes a Clip with min/max attributes.
Recogniser: the input is declared static 1x3x48x320, every Constant node becomes an initializer,
and each LayerNorm's Mul by gamma becomes a MatMul by diag(gamma); then every shape the graph
computes from its input's width becomes a constant with -1 (infer) or 0 (copy) in place of the
width, and each ReduceMean over the channels a MatMul by a column of 1/C, so that one imported net
reads lines of any width. Both: the scalar scales and shifts next to each convolution are folded
into it, and each 5x5 depthwise convolution becomes the sum of four 3x3 ones.
Needs Debian's python3-onnx and python3-numpy.
"""
import copy
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper, shape_inference


def constant_values(graph):
    values = {}
    for node in graph.node:
        if node.op_type == "Constant":
            for attribute in node.attribute:
                if attribute.name == "value":
                    values[node.output[0]] = numpy_helper.to_array(attribute.t)
    for initializer in graph.initializer:
        values[initializer.name] = numpy_helper.to_array(initializer)
    return values


def drop_unused_constants(graph):
    used = {name for node in graph.node for name in node.input}
    used.update(output.name for output in graph.output)
    keep = [n for n in graph.node if n.op_type != "Constant" or n.output[0] in used]
    del graph.node[:]
    graph.node.extend(keep)


def attributes(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def split_depthwise_5x5(graph):
    """Each 5x5 depthwise convolution becomes four 3x3 ones over the corners of its kernel, summed.

    OpenCV 4.6 has a vectorised kernel for 3x3 depthwise convolutions only; the 5x5 ones run about
    ten times slower per multiply and took nearly half of the recogniser's time. Every weight
    goes to exactly one of the four 3x3 windows (at rows and columns 0 or 2 of the 5x5 kernel),
    and each window's padding is shifted so that its output lines up with the 5x5 output, strided
    or not: the sum is the same convolution.
    """
    values = constant_values(graph)
    nodes = []
    split = 0
    for node in graph.node:
        kernel = values.get(node.input[1]) if node.op_type == "Conv" else None
        options = attributes(node) if kernel is not None else {}
        if (kernel is None or kernel.shape[1:] != (1, 5, 5)
                or options.get("group") != kernel.shape[0]
                or options.get("pads") != [2, 2, 2, 2]
                or options.get("dilations", [1, 1]) != [1, 1]):
            nodes.append(node)
            continue
        channels = kernel.shape[0]
        parts = []
        for index, (top, left) in enumerate(((0, 0), (0, 2), (2, 0), (2, 2))):
            rows = range(top, 3) if top == 0 else range(3, 5)
            columns = range(left, 3) if left == 0 else range(3, 5)
            window = np.zeros((channels, 1, 3, 3), np.float32)
            for row in rows:
                for column in columns:
                    window[:, 0, row - top, column - left] = kernel[:, 0, row, column]
            weights = numpy_helper.from_array(window, f"{node.name}_window{index}")
            graph.initializer.append(weights)
            inputs = [node.input[0], weights.name]
            if index == 0 and len(node.input) > 2:
                inputs.append(node.input[2])
            part = f"{node.output[0]}_window{index}"
            nodes.append(helper.make_node(
                "Conv", inputs, [part], name=f"{node.name}_window{index}", group=channels,
                kernel_shape=[3, 3], strides=options.get("strides", [1, 1]),
                pads=[2 - top, 2 - left, top, left]))
            parts.append(part)
        nodes.append(helper.make_node("Sum", parts, list(node.output), name=f"{node.name}_sum"))
        split += 1
    del graph.node[:]
    graph.node.extend(nodes)
    return split


def scalar(values, name):
    value = values.get(name)
    return float(value.ravel()[0]) if value is not None and value.size == 1 else None


def fold_scalar_affines(graph):
    """Folds the runs of scalar Mul, Div, Add and Sub around the convolutions into them: a run after
    a convolution into its weights and bias; a run before one into its weights, and its shift too
    when the convolution is 1x1 without padding (elsewhere zero padding would tell the shifted
    input from the plain one, so one Add of the shift stays).

    Without its layer fusion, which OpenCV repeats at every new input size, each of these is a
    pass over the whole tensor of its own: nearly 200 in the recogniser.
    """
    values = constant_values(graph)
    # Nodes are told apart by name below; the detector's Constant nodes have none.
    names = set()
    for index, node in enumerate(graph.node):
        while not node.name or node.name in names:
            node.name = f"{node.op_type}_{index}_{len(names)}"
        names.add(node.name)

    def consumers():
        users = {}
        for node in graph.node:
            for name in node.input:
                users.setdefault(name, []).append(node)
        return users

    def only_consumer(users, name):
        found = users.get(name, [])
        return found[0] if len(found) == 1 else None

    def affine_run(users, name):
        """The scalar steps that alone consume name, one after the other: (nodes, scale, shift)."""
        nodes, scale, shift = [], 1.0, 0.0
        while True:
            node = only_consumer(users, name)
            if node is None or node.op_type not in ("Mul", "Div", "Add", "Sub"):
                break
            first = node.input[0] == name
            constant = scalar(values, node.input[1] if first else node.input[0])
            if constant is None or (not first and node.op_type in ("Div", "Sub")):
                break
            if node.op_type == "Mul":
                scale, shift = scale * constant, shift * constant
            elif node.op_type == "Div":
                scale, shift = scale / constant, shift / constant
            elif node.op_type == "Add":
                shift += constant
            else:
                shift -= constant
            nodes.append(node)
            name = node.output[0]
        return nodes, scale, shift

    def conv_parameters(conv):
        weights = values[conv.input[1]]
        bias = values[conv.input[2]] if len(conv.input) > 2 else np.zeros(weights.shape[0])
        return weights, bias

    def set_conv_parameters(conv, weights, bias):
        for index, array in ((1, weights), (2, bias)):
            tensor = numpy_helper.from_array(array.astype(np.float32),
                                             f"{conv.name}_folded{len(graph.initializer)}")
            graph.initializer.append(tensor)
            values[tensor.name] = array
            if index < len(conv.input):
                conv.input[index] = tensor.name
            else:
                conv.input.append(tensor.name)

    def rebuild(removed, replaced):
        """Drops the nodes named in removed and puts each of replaced in place of its name."""
        nodes = []
        for node in graph.node:
            if node.name in replaced:
                nodes.append(replaced[node.name])
            elif node.name not in removed:
                nodes.append(node)
        del graph.node[:]
        graph.node.extend(nodes)

    folded = 0
    users = consumers()
    removed = set()
    for conv in graph.node:
        if conv.op_type != "Conv" or conv.input[1] not in values:
            continue
        run, scale, shift = affine_run(users, conv.output[0])
        if not run:
            continue
        weights, bias = conv_parameters(conv)
        set_conv_parameters(conv, weights * scale, bias * scale + shift)
        conv.output[0] = run[-1].output[0]
        removed.update(node.name for node in run)
        folded += len(run)
    rebuild(removed, {})

    users = consumers()
    removed = set()
    replaced = {}
    for node in graph.node:
        if node.name in removed:
            continue
        run, scale, shift = affine_run(users, node.output[0])
        conv = only_consumer(users, run[-1].output[0]) if run else None
        if (conv is None or conv.op_type != "Conv" or conv.input[1] not in values
                or conv.input[0] != run[-1].output[0] or scale == 0.0):
            continue
        options = attributes(conv)
        weights, bias = conv_parameters(conv)
        pointwise = (weights.shape[2:] == (1, 1) and options.get("group", 1) == 1
                     and not any(options.get("pads", [0])))
        if pointwise:
            per_output = weights.reshape(weights.shape[0], -1).sum(axis=1)
            bias = bias + shift * per_output
        set_conv_parameters(conv, weights * scale, bias)
        removed.update(step.name for step in run)
        folded += len(run)
        if pointwise or shift == 0.0:
            conv.input[0] = node.output[0]
        else:
            # The one Add that keeps the shift takes the place of the run's last step.
            offset = numpy_helper.from_array(np.array(shift / scale, np.float32),
                                             f"{conv.name}_shift")
            graph.initializer.append(offset)
            values[offset.name] = np.array(shift / scale)
            replaced[run[-1].name] = helper.make_node(
                "Add", [node.output[0], offset.name], [run[-1].output[0]],
                name=f"{conv.name}_shift")
            folded -= 1
    rebuild(removed, replaced)
    return folded


def shape_source(name, producers, values):
    """What one piece of a computed Reshape target holds: its constant values, or for a Slice of
    a Shape the list of (tensor, dimension) it copies."""
    if name in values:
        return [int(v) for v in np.atleast_1d(values[name])]
    producer = producers[name]
    if producer.op_type == "Cast":
        return shape_source(producer.input[0], producers, values)
    if producer.op_type == "Slice" and producers[producer.input[0]].op_type in ("Shape", "Cast"):
        options = attributes(producer)
        shape = producers[producer.input[0]]
        while shape.op_type == "Cast":
            shape = producers[shape.input[0]]
        return [(shape.input[0], d) for d in range(options["starts"][0], options["ends"][0])]
    raise SystemExit(f"recogniser: unexpected {producer.op_type} in a Reshape target")


def width_free_shapes(model):
    """Rewrites the shapes the recogniser computes from its input into ones OpenCV recomputes for
    each input, so that one net reads lines of every width (OpenCV's importer folds computed shapes
    into fixed ones). Reshape targets: a dimension copied from the data's own same dimension becomes
    0, one copied from elsewhere (the line's length) -1. Squeeze and ReduceMean, which the importer
    turns into fixed reshapes: a Reshape with the width -1, a MatMul by a column of 1/channels."""
    graph = model.graph
    producers = {output: node for node in graph.node for output in node.output}
    values = constant_values(graph)
    for node in graph.node:
        if node.op_type != "Reshape" or node.input[1] in values:
            continue
        target_node = producers[node.input[1]]
        pieces = target_node.input if target_node.op_type == "Concat" else [node.input[1]]
        target = []
        for piece in pieces:
            for dim in shape_source(piece, producers, values):
                if isinstance(dim, int):
                    target.append(dim)
                else:
                    target.append(0 if dim == (node.input[0], len(target)) else -1)
        if target.count(-1) > 1:
            raise SystemExit(f"recogniser: {node.name} has more than one computed length")
        constant = numpy_helper.from_array(np.array(target, np.int64), f"{node.name}_target")
        graph.initializer.append(constant)
        node.input[1] = constant.name

    def inferred(width):
        probe = copy.deepcopy(model)
        probe.graph.input[0].type.tensor_type.shape.dim[3].dim_value = width
        for output in probe.graph.output:
            output.type.tensor_type.ClearField("shape")
        probe = shape_inference.infer_shapes(probe)
        return {v.name: [d.dim_value for d in v.type.tensor_type.shape.dim]
                for v in probe.graph.value_info}

    narrow, wide = inferred(320), inferred(640)
    for node in graph.node:
        if node.op_type == "Squeeze":
            out = node.output[0]
            target = [a if a == b else -1 for a, b in zip(narrow[out], wide[out])]
            if not all(target) or target.count(-1) > 1:
                raise SystemExit(f"recogniser: no shape for {node.name}")
            constant = numpy_helper.from_array(np.array(target, np.int64), f"{node.name}_target")
            graph.initializer.append(constant)
            node.op_type = "Reshape"
            del node.attribute[:]
            del node.input[1:]
            node.input.append(constant.name)
        elif node.op_type == "ReduceMean":
            options = attributes(node)
            shape = narrow[node.input[0]]
            if options.get("keepdims", 1) != 1 or options["axes"] not in ([-1], [len(shape) - 1]):
                raise SystemExit(f"recogniser: {node.name} is no mean over the channels")
            column = numpy_helper.from_array(
                np.full((shape[-1], 1), 1.0 / shape[-1], np.float32), f"{node.name}_column")
            graph.initializer.append(column)
            node.op_type = "MatMul"
            del node.attribute[:]
            node.input.append(column.name)


def drop_unused_nodes(graph):
    while True:
        used = {name for node in graph.node for name in node.input}
        used.update(output.name for output in graph.output)
        keep = [n for n in graph.node if any(output in used for output in n.output)]
        if len(keep) == len(graph.node):
            break
        del graph.node[:]
        graph.node.extend(keep)


def convert_detector(model):
    graph = model.graph
    values = constant_values(graph)
    clips = 0
    for node in graph.node:
        if node.op_type != "Clip" or len(node.input) == 1:
            continue
        bounds = [float(values[name]) if name else None for name in node.input[1:3]]
        del node.input[1:]
        if bounds[0] is not None:
            node.attribute.append(helper.make_attribute("min", bounds[0]))
        if len(bounds) > 1 and bounds[1] is not None:
            node.attribute.append(helper.make_attribute("max", bounds[1]))
        clips += 1
    if clips == 0:
        raise SystemExit("detector: no Clip with bound inputs; is this the expected model?")
    fold_scalar_affines(graph)
    if split_depthwise_5x5(graph) == 0:
        raise SystemExit("detector: no 5x5 depthwise convolution; is this the expected model?")
    drop_unused_constants(graph)
    used = {name for node in graph.node for name in node.input}
    keep = [t for t in graph.initializer if t.name in used]
    del graph.initializer[:]
    graph.initializer.extend(keep)
    return model


def convert_recogniser(model):
    graph = model.graph
    dims = graph.input[0].type.tensor_type.shape.dim
    for dim, value in zip(dims, (1, 3, 48, 320)):
        dim.Clear()
        dim.dim_value = value
    for output in graph.output:
        output.type.tensor_type.shape.Clear()

    nodes = []
    for node in graph.node:
        if node.op_type == "Constant":
            tensor = next(a.t for a in node.attribute if a.name == "value")
            tensor.name = node.output[0]
            graph.initializer.append(tensor)
        else:
            nodes.append(node)
    del graph.node[:]
    graph.node.extend(nodes)

    producers = {output: node for node in graph.node for output in node.output}
    initializers = {t.name: t for t in graph.initializer}
    layer_norms = 0
    for node in graph.node:
        if node.op_type != "Mul" or len(node.input) != 2:
            continue
        source, gamma_name = node.input
        producer = producers.get(source)
        if producer is None or producer.op_type != "Div" or gamma_name not in initializers:
            continue
        divisor = producers.get(producer.input[1])
        if divisor is None or divisor.op_type != "Sqrt":
            continue
        gamma = numpy_helper.to_array(initializers[gamma_name])
        if gamma.ndim != 1:
            continue
        diagonal = numpy_helper.from_array(np.diag(gamma).astype(np.float32),
                                           gamma_name + "_diag")
        graph.initializer.append(diagonal)
        node.op_type = "MatMul"
        node.input[1] = diagonal.name
        layer_norms += 1
    if layer_norms == 0:
        raise SystemExit("recogniser: no LayerNorm found; is this the expected model?")
    width_free_shapes(model)
    fold_scalar_affines(graph)
    if split_depthwise_5x5(graph) == 0:
        raise SystemExit("recogniser: no 5x5 depthwise convolution; is this the expected model?")
    drop_unused_nodes(graph)
    used = {name for node in graph.node for name in node.input}
    keep = [t for t in graph.initializer if t.name in used]
    del graph.initializer[:]
    graph.initializer.extend(keep)
    return model


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    det_in, rec_in, det_out, rec_out = sys.argv[1:]
    onnx.save(convert_detector(onnx.load(det_in)), det_out)
    onnx.save(convert_recogniser(onnx.load(rec_in)), rec_out)


if __name__ == "__main__":
    main()
