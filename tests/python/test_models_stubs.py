"""The type stubs of zorvane.models name the same classes, values, properties
and constructors as the module itself."""

import ast
import pathlib

import pytest

from zorvane import models

STUB = pathlib.Path(__file__).parents[2] / "bindings" / "python" / "stubs" / "zorvane-stubs" / "models.pyi"
CONSTRUCTIBLE = {"ExchangeConfig", "OrderBookSubscriptionParams", "Symbol", "OrderSize", "DatahubConfig",
                 "RuntimeConfig", "StopParams", "OrderParams", "OpenedTrade", "ClosedTrade"}


def stub_classes():
    tree = ast.parse(STUB.read_text())
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}, tree


def test_stub_lists_the_module_classes_in_order():
    classes, tree = stub_classes()
    assert list(classes) == models.__all__
    exported = next(node for node in tree.body if isinstance(node, ast.Assign) and node.targets[0].id == "__all__")
    assert [element.value for element in exported.value.elts] == models.__all__


@pytest.mark.parametrize("name", models.__all__)
def test_stub_class_matches_runtime(name):
    node = stub_classes()[0][name]
    cls = getattr(models, name)
    runtime_properties = [key for key, value in vars(cls).items()
                          if type(value).__name__ == "getset_descriptor" and not key.startswith("__")]
    stub_properties = [item.name for item in node.body if isinstance(item, ast.FunctionDef)
                       and any(isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list)]
    assert stub_properties == runtime_properties
    stub_values = [item.target.id for item in node.body
                   if isinstance(item, ast.AnnAssign) and not item.target.id.startswith("__")]
    runtime_values = sorted((key for key, value in vars(cls).items() if type(value) is cls),
                            key=lambda key: int(getattr(cls, key)))
    assert stub_values == runtime_values
    has_new = any(isinstance(item, ast.FunctionDef) and item.name == "__new__" for item in node.body)
    assert has_new == (name in CONSTRUCTIBLE)
    if has_new:
        new = next(item for item in node.body if isinstance(item, ast.FunctionDef) and item.name == "__new__")
        assert [a.arg for a in new.args.args[1:]] == runtime_properties


@pytest.mark.parametrize("name", models.__all__)
def test_stub_says_which_repr_a_class_has(name):
    cls = getattr(models, name)
    own_repr = "__repr__" in vars(cls)
    docstring = ast.get_docstring(stub_classes()[0][name]) or ""
    says_default = "Python's default object text" in " ".join(docstring.split())
    assert says_default == (not own_repr)
    if own_repr:
        return
    module_doc = " ".join((ast.get_docstring(stub_classes()[1]) or "").split())
    assert f"``{name}``" in module_doc.split("except for", 1)[1].split(";", 1)[0]
