#!/usr/bin/python3
"""Rewrites PaddleOCR's PP-OCRv4 mobile ONNX models so that OpenCV 4.6's ONNX importer reads them.

    convert-ppocr-models.py DET_IN REC_IN DET_OUT REC_OUT

Detector: every Clip whose bounds are inputs (opset 11) becomes a Clip with min/max attributes.
Recogniser: the input is declared static 1x3x48x320 (the engine rewrites the width and batch in
memory before each import), every Constant node becomes an initializer, and each LayerNorm's
Mul by gamma becomes a MatMul by diag(gamma). Needs Debian's python3-onnx and python3-numpy.
"""
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper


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
    drop_unused_constants(graph)
    if clips == 0:
        raise SystemExit("detector: no Clip with bound inputs; is this the expected model?")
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
