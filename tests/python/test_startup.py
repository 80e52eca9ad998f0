import sys
import textwrap

import zorvane

SUBMODULES = ["models", "datahub", "market_collector", "trader", "runtime"]


def test_submodules_are_exported_in_order():
    assert zorvane.__all__ == SUBMODULES
    for name in SUBMODULES:
        submodule = getattr(zorvane, name)
        assert submodule.__name__ == name
        assert sys.modules[f"zorvane.{name}"] is submodule


def test_submodules_import_by_dotted_name():
    import zorvane.runtime as runtime
    from zorvane import models

    assert runtime is zorvane.runtime
    assert models is sys.modules["zorvane.models"]


def test_second_initialisation_raises_import_error(run_python):
    result = run_python(
        textwrap.dedent(
            """
            import sys
            import zorvane
            del sys.modules["zorvane"]
            try:
                import zorvane
            except ImportError as error:
                print("ImportError:", error)
            """
        )
    )
    assert result.returncode == 0, result.stderr
    assert "ImportError:" in result.stdout
    assert "only be initialised once per interpreter process" in result.stdout


def test_import_does_not_connect_or_start_threads(run_python):
    result = run_python("import threading, zorvane; print(threading.active_count())")
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "1"
