// The declaration names its region through the parent scope: 0x5E in front of the NameSeg.
DefinitionBlock ("", "DSDT", 2, "BOARD ", "PARENTPF", 1)
{
    Scope (\_SB)
    {
        Device (DEV0)
        {
            Name (_HID, "ACPI0000")
            OperationRegion (^EXBU, SystemMemory, 0xFFFF0000, 0xAA55)
        }
    }
}
