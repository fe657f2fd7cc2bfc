CREATE DATABASE IF NOT EXISTS `cddl_naming_sales`;

CREATE TABLE IF NOT EXISTS `cddl_naming_sales`.`orders` (
  `id` INT NOT NULL  COMMENT "",
  `total` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

CREATE DATABASE IF NOT EXISTS `cddl_naming_crm`;

CREATE TABLE IF NOT EXISTS `cddl_naming_crm`.`contacts` (
  `id` INT NOT NULL  COMMENT "",
  `name` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
